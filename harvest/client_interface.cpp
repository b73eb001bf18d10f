#include "harvest/client_interface.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstdlib>
#include <initializer_list>
#include <unordered_map>

#include "harvest/forum_client.pb.h"
#include "text/text.h"
#include "web/address_parts.h"

namespace tieba {
namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

// What the forum's own client says it is; the interface answers it.
constexpr std::string_view kClientVersion = "12.64.1.1";
constexpr int kClientType = 2;
constexpr std::string_view kPostsPath = "/c/f/pb/page?cmd=302001";
constexpr std::string_view kFloorPath = "/c/f/pb/floor?cmd=302002";
// The data part of either answer, and the lists inside it.
constexpr int kAnswerDataField = 2;
constexpr int kPostListField = 6;
constexpr int kUserListField = 13;
constexpr int kSubPostListField = 4;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareText(text.substr(0, prefix.size()), prefix) == 0;
}

client::CommonReq* FillCommon(client::CommonReq* common) {
  common->set_client_type(kClientType);
  common->set_client_version(std::string(kClientVersion));
  return common;
}

// A boundary that does not occur in message, so the part ends where it should.
std::string BoundaryFor(std::string_view message) {
  std::string boundary = "----tiebaHarvestBoundary7d3Fq2";
  for (int n = 0; message.find(boundary) != std::string_view::npos; ++n) {
    boundary += static_cast<char>('a' + n % 26);
  }
  return boundary;
}

// A call to path with message as the one part named "data", and the header
// lines the forum's client sends (the request routine's own defaults that it
// does not send are taken out).
ClientCall MakeCall(std::string_view base, std::string_view path, const std::string& message) {
  const std::string boundary = BoundaryFor(message);
  ClientCall call;
  call.url = std::string(base) + std::string(path);
  call.body = "--" + boundary +
              "\r\nContent-Disposition: form-data; name=\"data\"; filename=\"file\"\r\n\r\n" +
              message + "\r\n--" + boundary + "--\r\n";
  call.headers = "User-Agent: bdtb for Android " + std::string(kClientVersion) +
                 "\r\nx_bd_data_type: protobuf"
                 "\r\nAccept-Encoding: gzip"
                 "\r\nConnection: keep-alive"
                 "\r\nContent-Type: multipart/form-data; boundary=" +
                 boundary +
                 "\r\nAccept:"
                 "\r\nAccept-Language:"
                 "\r\nCache-Control:";
  return call;
}

// Whether every list of the data part (fields listFields of field
// kAnswerDataField) holds at most kMaxClientListEntries entries. Counted
// before the message is parsed, so a message of a million tiny entries never
// becomes a million objects. The parser merges every copy of the data part
// into one, so the entries are counted over all copies together. Bytes that
// do not read as a message pass: the parser then refuses them.
bool ListsWithinBounds(std::string_view message, std::initializer_list<int> listFields) {
  CodedInputStream in(reinterpret_cast<const std::uint8_t*>(message.data()),
                      static_cast<int>(message.size()));
  std::unordered_map<int, std::size_t> counts;
  while (const std::uint32_t tag = in.ReadTag()) {
    if (WireFormatLite::GetTagFieldNumber(tag) != kAnswerDataField ||
        WireFormatLite::GetTagWireType(tag) != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      if (!WireFormatLite::SkipField(&in, tag)) return true;
      continue;
    }
    std::uint32_t length = 0;
    if (!in.ReadVarint32(&length)) return true;
    const CodedInputStream::Limit limit = in.PushLimit(static_cast<int>(length));
    while (const std::uint32_t inner = in.ReadTag()) {
      const int field = WireFormatLite::GetTagFieldNumber(inner);
      for (int listField : listFields) {
        if (field == listField && ++counts[field] > kMaxClientListEntries) return false;
      }
      if (!WireFormatLite::SkipField(&in, inner)) return true;
    }
    in.PopLimit(limit);
  }
  return true;
}

std::optional<ClientAuthor> AuthorOf(const client::User& user) {
  if (user.id() == 0) return std::nullopt;
  const std::string& portrait = user.portrait();
  return ClientAuthor{user.name(), user.name_show(), user.id(),
                      portrait.substr(0, portrait.find('?'))};
}

// Reads message into answer; the kind of answer it is, or nullopt when it
// names no error and holds its data part.
template <typename Message>
std::optional<ClientAnswerKind> ReadAnswer(std::string_view message,
                                           std::initializer_list<int> listFields, Message& answer,
                                           ClientAnswer& out) {
  if (message.size() > kMaxClientAnswerBytes || !ListsWithinBounds(message, listFields)) {
    return ClientAnswerKind::kTooLarge;
  }
  if (!answer.ParseFromArray(message.data(), static_cast<int>(message.size()))) {
    return ClientAnswerKind::kNotAMessage;
  }
  if (answer.error().errorno() != 0) {
    out.errorno = answer.error().errorno();
    out.errmsg = answer.error().errmsg();
    return ClientAnswerKind::kError;
  }
  if (!answer.has_data()) return ClientAnswerKind::kNotAMessage;
  return std::nullopt;
}

}  // namespace

namespace {

// One base address: "http://" or "https://", a host and an optional port,
// nothing after but one "/".
std::optional<std::string> ParseBase(std::string_view value) {
  if (!StartsWithNoCase(value, "http://") && !StartsWithNoCase(value, "https://")) {
    return std::nullopt;
  }
  const std::optional<AddressParts> parts = SplitAddress(value);
  if (!parts || parts->host.empty() || parts->path != "/" || !parts->query.empty() ||
      parts->userInfo || parts->fragment || value.find('?') != std::string_view::npos ||
      value.find(' ') != std::string_view::npos) {
    return std::nullopt;
  }
  // Nothing after the authority but one "/".
  const std::size_t authority = value.find("://") + 3;
  const std::size_t slash = value.find('/', authority);
  if (slash != std::string_view::npos && slash + 1 != value.size()) return std::nullopt;
  return parts->scheme + "://" + std::string(value.substr(authority, slash - authority));
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<ClientApi> ParseClientApi(std::string_view value) {
  ClientApi api;
  api.bases.clear();
  api.set = true;
  for (;;) {
    const std::size_t comma = value.find(',');
    const std::optional<std::string> base = ParseBase(TrimBlanks(value.substr(0, comma)));
    if (!base) return std::nullopt;
    api.bases.push_back(*base);
    if (comma == std::string_view::npos) return api;
    value.remove_prefix(comma + 1);
  }
}

std::optional<ClientApi> ClientApiFromEnvironment(std::string* badValue) {
  const char* value = std::getenv(kClientApiVariable);
  if (value == nullptr || *value == '\0') return ClientApi{};
  std::optional<ClientApi> api = ParseClientApi(value);
  if (!api && badValue != nullptr) *badValue = value;
  return api;
}

ClientCall PostsCall(std::string_view base, std::int64_t threadId, int page, bool onlyStarter) {
  client::PbPageReqIdl request;
  client::PbPageDataReq* data = request.mutable_data();
  data->set_kz(threadId);
  data->set_pn(page);
  data->set_rn(kPostsPerPage);
  data->set_r(0);
  data->set_lz(onlyStarter ? 1 : 0);
  FillCommon(data->mutable_common());
  return MakeCall(base, kPostsPath, request.SerializeAsString());
}

ClientCall FloorCall(std::string_view base, std::int64_t threadId, std::int64_t postId, int page) {
  client::PbFloorReqIdl request;
  client::PbFloorDataReq* data = request.mutable_data();
  data->set_kz(threadId);
  data->set_pid(postId);
  data->set_pn(page);
  FillCommon(data->mutable_common());
  return MakeCall(base, kFloorPath, request.SerializeAsString());
}

bool IsSlowDownErrorno(int errorno) {
  return errorno == 4011 || errorno == 220034;
}

ClientAnswer ReadPostsAnswer(std::string_view message) {
  ClientAnswer out;
  client::PbPageResIdl answer;
  if (std::optional<ClientAnswerKind> kind =
          ReadAnswer(message, {kPostListField, kUserListField}, answer, out)) {
    out.kind = *kind;
    return out;
  }
  const client::PbPageDataRes& data = answer.data();
  // The first user of each id; id 0 is filler and names no one.
  std::unordered_map<std::int64_t, const client::User*> users;
  for (const client::User& user : data.user_list()) {
    if (user.id() != 0) users.emplace(user.id(), &user);
  }
  out.totalPages = data.page().total_page();
  out.floors.reserve(static_cast<std::size_t>(data.post_list_size()));
  for (const client::Post& post : data.post_list()) {
    ClientFloor& floor = out.floors.emplace_back();
    floor.postId = post.id();
    floor.replies = post.sub_post_number();
    const auto user = users.find(post.author_id());
    if (post.author_id() != 0 && user != users.end()) floor.author = AuthorOf(*user->second);
  }
  out.kind = ClientAnswerKind::kOk;
  return out;
}

ClientAnswer ReadFloorAnswer(std::string_view message) {
  ClientAnswer out;
  client::PbFloorResIdl answer;
  if (std::optional<ClientAnswerKind> kind =
          ReadAnswer(message, {kSubPostListField}, answer, out)) {
    out.kind = *kind;
    return out;
  }
  out.totalPages = answer.data().page().total_page();
  out.replyAuthors.reserve(static_cast<std::size_t>(answer.data().subpost_list_size()));
  for (const client::SubPost& reply : answer.data().subpost_list()) {
    out.replyAuthors.push_back(reply.has_author() ? AuthorOf(reply.author()) : std::nullopt);
  }
  out.kind = ClientAnswerKind::kOk;
  return out;
}

}  // namespace tieba
