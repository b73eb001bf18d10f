#include "harvest/client_interface.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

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
constexpr std::string_view kThreadListPath = "/c/f/frs/page?cmd=301001";
// Newest created first, in the thread list call.
constexpr int kNewestFirst = 1;
// The data part of every answer, and the lists inside it.
constexpr int kAnswerDataField = 2;
constexpr int kPostListField = 6;
constexpr int kUserListField = 13;
constexpr int kSubPostListField = 4;
constexpr int kThreadListField = 7;
// The feed form of a thread list: page_data's feed_list, each entry's feed
// and its business_info.
constexpr int kPageDataField = 126;
constexpr int kFeedListField = 2;
constexpr int kFeedField = 2;
constexpr int kBusinessInfoField = 5;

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

// A list inside an answer: the field numbers that lead to it from the top,
// the data part first ({2, 6}: the data part's post_list).
using ListPath = std::vector<int>;

enum class Count { kWithin, kTooMany, kBroken };

// Counts into counts the entries of every list of lists within the message
// in reads (up to its limit), at prefix (the fields that led there).
Count CountEntries(CodedInputStream& in, const std::vector<ListPath>& lists, ListPath& prefix,
                   std::map<ListPath, std::size_t>& counts) {
  while (const std::uint32_t tag = in.ReadTag()) {
    prefix.push_back(WireFormatLite::GetTagFieldNumber(tag));
    bool deeper = false;
    for (const ListPath& list : lists) {
      if (list == prefix && ++counts[prefix] > kMaxClientListEntries) return Count::kTooMany;
      deeper = deeper || (list.size() > prefix.size() &&
                          std::equal(prefix.begin(), prefix.end(), list.begin()));
    }
    if (deeper &&
        WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      std::uint32_t length = 0;
      if (!in.ReadVarint32(&length)) return Count::kBroken;
      const CodedInputStream::Limit limit = in.PushLimit(static_cast<int>(length));
      const Count inner = CountEntries(in, lists, prefix, counts);
      if (inner != Count::kWithin) return inner;
      in.PopLimit(limit);
    } else if (!WireFormatLite::SkipField(&in, tag)) {
      return Count::kBroken;
    }
    prefix.pop_back();
  }
  return Count::kWithin;
}

// Whether every list of lists holds at most kMaxClientListEntries entries.
// Counted before the message is parsed, so a message of a million tiny
// entries never becomes a million objects. The parser merges every copy of a
// part into one, so the entries are counted over all copies together. Bytes
// that do not read as a message pass: the parser then refuses them.
bool ListsWithinBounds(std::string_view message, const std::vector<ListPath>& lists) {
  CodedInputStream in(reinterpret_cast<const std::uint8_t*>(message.data()),
                      static_cast<int>(message.size()));
  ListPath prefix;
  std::map<ListPath, std::size_t> counts;
  return CountEntries(in, lists, prefix, counts) != Count::kTooMany;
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
                                           const std::vector<ListPath>& lists, Message& answer,
                                           ClientAnswer& out) {
  if (message.size() > kMaxClientAnswerBytes || !ListsWithinBounds(message, lists)) {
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

}  // namespace

std::optional<ClientApi> ParseClientApi(std::string_view value) {
  ClientApi api;
  api.bases.clear();
  api.set = true;
  for (;;) {
    const std::size_t comma = value.find(',');
    const std::optional<std::string> base = ParseBase(TrimAsciiBlanks(value.substr(0, comma)));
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

ClientCall ThreadListCall(std::string_view base, std::string_view forumName, int page,
                          int perPage) {
  client::FrsPageReqIdl request;
  client::FrsPageDataReq* data = request.mutable_data();
  data->set_kw(std::string(forumName));
  data->set_rn(perPage);
  data->set_rn_need(perPage + 5);
  data->set_is_good(0);
  data->set_pn(page == 1 ? 0 : page);
  data->set_sort_type(kNewestFirst);
  FillCommon(data->mutable_common());
  return MakeCall(base, kThreadListPath, request.SerializeAsString());
}

bool IsSlowDownErrorno(int errorno) {
  return errorno == 4011 || errorno == 220034;
}

ClientAnswer ReadPostsAnswer(std::string_view message) {
  ClientAnswer out;
  client::PbPageResIdl answer;
  if (std::optional<ClientAnswerKind> kind = ReadAnswer(
          message, {{kAnswerDataField, kPostListField}, {kAnswerDataField, kUserListField}}, answer,
          out)) {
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
          ReadAnswer(message, {{kAnswerDataField, kSubPostListField}}, answer, out)) {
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

namespace {

// The thread_id of a "feed" entry of a thread list's feed form; nullopt for
// entries of other layouts and ids that are no positive decimal number.
std::optional<std::int64_t> FeedThreadId(const client::LayoutFactory& entry) {
  if (entry.layout() != "feed") return std::nullopt;
  for (const client::FeedKV& kv : entry.feed().business_info()) {
    if (kv.key() != "thread_id") continue;
    const std::optional<std::uint64_t> id = ParseDigits(kv.value());
    if (!id || *id == 0 ||
        *id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(*id);
  }
  return std::nullopt;
}

}  // namespace

ClientAnswer ReadThreadListAnswer(std::string_view message) {
  ClientAnswer out;
  client::FrsPageResIdl answer;
  if (std::optional<ClientAnswerKind> kind = ReadAnswer(
          message,
          {{kAnswerDataField, kThreadListField},
           {kAnswerDataField, kPageDataField, kFeedListField},
           {kAnswerDataField, kPageDataField, kFeedListField, kFeedField, kBusinessInfoField}},
          answer, out)) {
    out.kind = *kind;
    return out;
  }
  const client::FrsPageDataRes& data = answer.data();
  out.forum = {data.forum().id(), data.forum().name(), data.forum().thread_num()};
  out.hasMore = data.page().has_more() != 0;
  out.totalPages = data.page().total_page();
  for (const client::ThreadInfo& thread : data.thread_list()) {
    if (thread.is_ad() != 0 || thread.id() <= 0) continue;
    out.threads.push_back({thread.id(), thread.is_top() != 0});
  }
  if (data.thread_list_size() == 0) {
    for (const client::LayoutFactory& entry : data.page_data().feed_list()) {
      if (const std::optional<std::int64_t> id = FeedThreadId(entry)) out.threads.push_back({*id});
    }
  }
  out.kind = ClientAnswerKind::kOk;
  return out;
}

}  // namespace tieba
