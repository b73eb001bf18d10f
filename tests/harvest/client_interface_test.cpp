// The client interface's calls as the forum's client writes them, and its
// answers read, hostile ones included.
#include "harvest/client_interface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harvest/forum_client.pb.h"

namespace tieba {
namespace {

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// The header lines of a call, one a string.
std::vector<std::string> Lines(std::string_view headers) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= headers.size();) {
    const std::size_t end = std::min(headers.find("\r\n", at), headers.size());
    lines.emplace_back(headers.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Sets the variable name to value, or removes it (nullptr). Windows has no
// setenv; there an empty value removes the variable, which reads the same.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

// The message in a call's one part, cut out with the boundary its
// Content-Type line names.
std::string PartOf(const ClientCall& call) {
  const std::string marker = "boundary=";
  const std::size_t at = call.headers.find(marker);
  const std::string boundary =
      call.headers.substr(at + marker.size(), call.headers.find("\r\n", at) - at - marker.size());
  const std::string open = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"data\"; "
                           "filename=\"file\"\r\n\r\n";
  const std::string close = "\r\n--" + boundary + "--\r\n";
  EXPECT_TRUE(call.body.starts_with(open)) << call.body;
  EXPECT_TRUE(call.body.ends_with(close)) << call.body;
  return call.body.substr(open.size(), call.body.size() - open.size() - close.size());
}

TEST(ClientCallTest, PostsAreAskedForAsTheForumsClientAsksForThem) {
  const ClientCall call = PostsCall(kDefaultClientApi, 8211419000, 1);
  EXPECT_EQ(call.url, "https://tiebac.baidu.com/c/f/pb/page?cmd=302001");
  // The request message of thread 8211419000, page 1, 30 posts, byte for
  // byte as the forum's client sends it.
  EXPECT_EQ(Hex(PartOf(call)), "0a1b20f89ec1cb1e681e900101ca010d0802120931322e36342e312e31");
  const std::vector<std::string> lines = Lines(call.headers);
  ASSERT_EQ(lines.size(), 8u) << call.headers;
  EXPECT_EQ(lines[0], "User-Agent: bdtb for Android 12.64.1.1");
  EXPECT_EQ(lines[1], "x_bd_data_type: protobuf");
  EXPECT_EQ(lines[2], "Accept-Encoding: gzip");
  EXPECT_EQ(lines[3], "Connection: keep-alive");
  EXPECT_TRUE(lines[4].starts_with("Content-Type: multipart/form-data; boundary=")) << lines[4];
  // The request routine's own defaults that the client does not send.
  EXPECT_EQ(lines[5], "Accept:");
  EXPECT_EQ(lines[6], "Accept-Language:");
  EXPECT_EQ(lines[7], "Cache-Control:");

  // Page 3 of a thread of a server of one's own, the thread starter's posts
  // only.
  const ClientCall third = PostsCall("http://127.0.0.1:8123", 42, 3, /*onlyStarter=*/true);
  EXPECT_EQ(third.url, "http://127.0.0.1:8123/c/f/pb/page?cmd=302001");
  client::PbPageReqIdl request;
  ASSERT_TRUE(request.ParseFromString(PartOf(third)));
  EXPECT_EQ(request.data().kz(), 42);
  EXPECT_EQ(request.data().pn(), 3);
  EXPECT_EQ(request.data().rn(), 30);
  EXPECT_EQ(request.data().lz(), 1);
}

TEST(ClientCallTest, FloorsAreAskedForByThreadPostAndPage) {
  const ClientCall call = FloorCall(kDefaultClientApi, 8211419000, 150012345678, 2);
  EXPECT_EQ(call.url, "https://tiebac.baidu.com/c/f/pb/floor?cmd=302002");
  client::PbFloorReqIdl request;
  ASSERT_TRUE(request.ParseFromString(PartOf(call)));
  EXPECT_EQ(request.data().kz(), 8211419000);
  EXPECT_EQ(request.data().pid(), 150012345678);
  EXPECT_EQ(request.data().pn(), 2);
  EXPECT_EQ(request.data().common().client_type(), 2);
  EXPECT_EQ(request.data().common().client_version(), "12.64.1.1");
  EXPECT_EQ(Lines(call.headers), Lines(PostsCall(kDefaultClientApi, 1, 1).headers));
}

TEST(ClientApiTest, BaseAddressesAreSchemeHostAndPortOnly) {
  using Bases = std::vector<std::string>;
  const struct {
    const char* value;
    Bases bases;  // empty: refused
  } cases[] = {
      {"http://127.0.0.1:8123", {"http://127.0.0.1:8123"}},
      {"https://tiebac.baidu.com/", {"https://tiebac.baidu.com"}},
      {"HTTP://Example.COM:80", {"http://Example.COM:80"}},
      {"http://[::1]:8123", {"http://[::1]:8123"}},
      {"https://a.example, http://b.example:81/", {"https://a.example", "http://b.example:81"}},
      {"http://a,http://b,https://c", {"http://a", "http://b", "https://c"}},
      {"127.0.0.1:8123", {}},
      {"ftp://h", {}},
      {"http://", {}},
      {"http://h/c/f", {}},
      {"http://h?x=1", {}},
      {"http://user:pw@h", {}},
      {"http://h//", {}},
      {"http://h x", {}},
      {"http://a,,http://b", {}},
      {"http://a,", {}},
      {"http://a,b:81", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<ClientApi> api = ParseClientApi(c.value);
    ASSERT_EQ(api.has_value(), !c.bases.empty());
    if (api) {
      EXPECT_EQ(api->bases, c.bases);
      EXPECT_TRUE(api->set);
    }
  }

  SetVariable(kClientApiVariable, nullptr);
  EXPECT_EQ(
      ClientApiFromEnvironment()->bases,
      (Bases{"https://tiebac.baidu.com", "http://tiebac.baidu.com", "https://tieba.baidu.com"}));
  EXPECT_FALSE(ClientApiFromEnvironment()->set);
  SetVariable(kClientApiVariable, "");
  EXPECT_FALSE(ClientApiFromEnvironment()->set);
  SetVariable(kClientApiVariable, "http://127.0.0.1:9/");
  EXPECT_EQ(ClientApiFromEnvironment()->bases, Bases{"http://127.0.0.1:9"});
  SetVariable(kClientApiVariable, "localhost:9");
  std::string bad;
  EXPECT_FALSE(ClientApiFromEnvironment(&bad));
  EXPECT_EQ(bad, "localhost:9");
  SetVariable(kClientApiVariable, nullptr);
}

// A posts answer from the message given.
std::string PostsAnswer(const client::PbPageResIdl& answer) {
  return answer.SerializeAsString();
}

client::User* AddUser(client::PbPageDataRes* data, std::int64_t id, const std::string& name,
                      const std::string& shown = "") {
  client::User* user = data->add_user_list();
  user->set_id(id);
  user->set_name(name);
  user->set_name_show(shown);
  return user;
}

client::Post* AddPost(client::PbPageDataRes* data, std::int64_t pid, std::int64_t author,
                      std::uint32_t replies = 0) {
  client::Post* post = data->add_post_list();
  post->set_id(pid);
  post->set_author_id(author);
  post->set_sub_post_number(replies);
  return post;
}

TEST(ClientAnswerTest, FloorsNameTheirAuthorsFromTheUserList) {
  client::PbPageResIdl answer;
  client::PbPageDataRes* data = answer.mutable_data();
  data->mutable_page()->set_total_page(7);
  AddUser(data, 11, "abc", "A");
  AddUser(data, 0, "ghost");
  AddUser(data, 11, "impostor");  // a later user of the same id changes nothing
  AddUser(data, -5, "anonymous");
  AddPost(data, 101, 11, 3);
  AddPost(data, 102, 99);  // not in the user list
  AddPost(data, 103, 0);   // filler
  AddPost(data, 104, -5);
  const ClientAnswer read = ReadPostsAnswer(PostsAnswer(answer));
  ASSERT_EQ(read.kind, ClientAnswerKind::kOk);
  EXPECT_EQ(read.totalPages, 7);
  ASSERT_EQ(read.floors.size(), 4u);
  EXPECT_EQ(read.floors[0].postId, 101);
  EXPECT_EQ(read.floors[0].replies, 3u);
  ASSERT_TRUE(read.floors[0].author);
  EXPECT_EQ(read.floors[0].author->name, "abc");
  EXPECT_EQ(read.floors[0].author->nameShow, "A");
  EXPECT_FALSE(read.floors[1].author);
  EXPECT_FALSE(read.floors[2].author);
  ASSERT_TRUE(read.floors[3].author);
  EXPECT_EQ(read.floors[3].author->name, "anonymous");

  client::PbFloorResIdl floor;
  floor.mutable_data()->mutable_page()->set_total_page(2);
  for (std::int64_t id : {21, 0}) {
    client::User* author = floor.mutable_data()->add_subpost_list()->mutable_author();
    author->set_id(id);
    author->set_name("r" + std::to_string(id));
  }
  floor.mutable_data()->add_subpost_list();  // no author at all
  const ClientAnswer replies = ReadFloorAnswer(floor.SerializeAsString());
  ASSERT_EQ(replies.kind, ClientAnswerKind::kOk);
  EXPECT_EQ(replies.totalPages, 2);
  ASSERT_EQ(replies.replyAuthors.size(), 3u);
  EXPECT_EQ(replies.replyAuthors[0]->name, "r21");
  EXPECT_FALSE(replies.replyAuthors[1]);
  EXPECT_FALSE(replies.replyAuthors[2]);
}

// A varint as protobuf writes it.
std::string Varint(std::uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    out += static_cast<char>(v | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
  return out;
}

// Field field of wire type 2 holding bytes.
std::string Field(int field, const std::string& bytes) {
  return Varint(static_cast<std::uint64_t>(field) << 3 | 2) + Varint(bytes.size()) + bytes;
}

TEST(ClientAnswerTest, HostileAndBrokenAnswersFailCleanly) {
  client::PbPageResIdl deleted;
  deleted.mutable_error()->set_errorno(4);
  deleted.mutable_error()->set_errmsg(
      "\xe8\xb4\xb4\xe5\xad\x90\xe5\xb7\xb2\xe8\xa2\xab\xe5\x88\xa0");
  client::PbPageResIdl empty;
  empty.mutable_error()->set_errorno(0);

  // A million users of two bytes each (field 13, empty).
  std::string users;
  for (int i = 0; i < 1000000; ++i) users += Field(13, "");
  // Unknown groups nested far deeper than a parser goes.
  std::string nested = std::string(200000, '\x0B') + std::string(200000, '\x0C');
  // A user list entry that claims more bytes than follow.
  const std::string pastTheEnd = Field(2, "\x6a\x7f\x10\x01");
  std::string huge = Field(2, Field(100, std::string(kMaxClientAnswerBytes, 'x')));

  using enum ClientAnswerKind;
  const struct {
    const char* what;
    std::string message;
    ClientAnswerKind posts;
    ClientAnswerKind floor;  // the same bytes as a floor answer
  } cases[] = {
      {"errorno 4", deleted.SerializeAsString(), kError, kError},
      {"no data part", empty.SerializeAsString(), kNotAMessage, kNotAMessage},
      {"nothing at all", "", kNotAMessage, kNotAMessage},
      {"an HTML page",
       "<!DOCTYPE html><html><title>\xe8\xb4\xb4\xe5\x90\xa7"
       "404</title></html>",
       kNotAMessage, kNotAMessage},
      {"JSON", "{\"error_code\":110001}", kNotAMessage, kNotAMessage},
      {"a length past the end", pastTheEnd, kNotAMessage, kNotAMessage},
      {"a length past the end at the top", "\x12\xff\xff\x03", kNotAMessage, kNotAMessage},
      {"groups nested 200000 deep", Field(2, nested), kNotAMessage, kNotAMessage},
      // Field 13 is no list of a floor answer: there it is passed over.
      {"a million users", Field(2, users), kTooLarge, kOk},
      {"more bytes than an answer may have", huge, kTooLarge, kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadPostsAnswer(c.message).kind, c.posts);
    EXPECT_EQ(ReadFloorAnswer(c.message).kind, c.floor);
  }
  const ClientAnswer error = ReadPostsAnswer(deleted.SerializeAsString());
  EXPECT_EQ(error.errorno, 4);
  EXPECT_EQ(error.errmsg, deleted.error().errmsg());

  // Up to the bound, the entries are read.
  std::string many;
  for (std::size_t i = 0; i < kMaxClientListEntries; ++i) many += Field(6, "");
  EXPECT_EQ(ReadPostsAnswer(Field(2, many)).floors.size(), kMaxClientListEntries);
  EXPECT_EQ(ReadPostsAnswer(Field(2, many + Field(6, ""))).kind, ClientAnswerKind::kTooLarge);

  // The parser merges repeated copies of the data part: the bound holds over
  // all of them, for both calls (a floor's replies are field 4).
  std::string half, halfReplies;
  for (std::size_t i = 0; i < kMaxClientListEntries / 2 + 1; ++i) {
    half += Field(6, "");
    halfReplies += Field(4, "");
  }
  EXPECT_EQ(ReadPostsAnswer(Field(2, half) + Field(2, half)).kind, ClientAnswerKind::kTooLarge);
  EXPECT_EQ(ReadFloorAnswer(Field(2, halfReplies) + Field(2, halfReplies)).kind,
            ClientAnswerKind::kTooLarge);
  EXPECT_EQ(ReadFloorAnswer(Field(2, halfReplies)).replyAuthors.size(),
            kMaxClientListEntries / 2 + 1);
}

TEST(ClientCallTest, AForumsThreadsAreAskedForNewestFirstPageByPage) {
  for (int page : {1, 2, 7}) {
    SCOPED_TRACE(page);
    const ClientCall call = ThreadListCall("http://h:8", "\u793a\u4f8b", page, 50);  // 示例
    EXPECT_EQ(call.url, "http://h:8/c/f/frs/page?cmd=301001");
    client::FrsPageReqIdl request;
    ASSERT_TRUE(request.ParseFromString(PartOf(call)));
    const client::FrsPageDataReq& data = request.data();
    EXPECT_EQ(data.kw(), "\u793a\u4f8b");
    EXPECT_EQ(data.rn(), 50);
    EXPECT_EQ(data.rn_need(), 55);
    EXPECT_EQ(data.is_good(), 0);
    // The forum's client asks for its first page as 0, for page k as k.
    EXPECT_EQ(data.pn(), page == 1 ? 0 : page);
    EXPECT_EQ(data.sort_type(), 1);
    EXPECT_EQ(data.common().client_type(), 2);
    EXPECT_EQ(data.common().client_version(), "12.64.1.1");
  }
}

TEST(ClientAnswerTest, AThreadListNamesItsForumAndItsThreadsInEitherForm) {
  client::FrsPageResIdl list;
  client::FrsPageDataRes* data = list.mutable_data();
  data->mutable_forum()->set_id(7001);
  data->mutable_forum()->set_name("\u793a\u4f8b");
  data->mutable_forum()->set_thread_num(130);
  data->mutable_page()->set_has_more(1);
  const struct {
    std::int64_t id;
    int top;
    unsigned ad;
  } threads[] = {{30003, 1, 0}, {30130, 0, 0}, {39999, 0, 1}, {0, 0, 0}, {30129, 0, 0}};
  for (const auto& t : threads) {
    client::ThreadInfo* thread = data->add_thread_list();
    thread->set_id(t.id);
    thread->set_is_top(t.top);
    thread->set_is_ad(t.ad);
  }
  // Feed entries are read only when thread_list is empty.
  client::LayoutFactory* ignored = data->mutable_page_data()->add_feed_list();
  ignored->set_layout("feed");
  client::FeedKV* kv = ignored->mutable_feed()->add_business_info();
  kv->set_key("thread_id");
  kv->set_value("1");
  ClientAnswer answer = ReadThreadListAnswer(list.SerializeAsString());
  ASSERT_EQ(answer.kind, ClientAnswerKind::kOk);
  EXPECT_EQ(answer.forum.id, 7001);
  EXPECT_EQ(answer.forum.name, "\u793a\u4f8b");
  EXPECT_EQ(answer.forum.threads, 130);
  EXPECT_TRUE(answer.hasMore);
  ASSERT_EQ(answer.threads.size(), 3u);  // no advertisement, no id 0
  EXPECT_EQ(answer.threads[0].id, 30003);
  EXPECT_TRUE(answer.threads[0].pinned);
  EXPECT_EQ(answer.threads[1].id, 30130);
  EXPECT_EQ(answer.threads[2].id, 30129);

  // The feed form: "feed" entries with a thread_id that is a number.
  client::FrsPageResIdl feed;
  client::PageData* pageData = feed.mutable_data()->mutable_page_data();
  feed.mutable_data()->mutable_forum()->set_id(7002);
  const struct {
    const char* layout;
    const char* key;
    const char* value;
  } entries[] = {{"banner", "thread_id", "5"},  {"feed", "thread_id", "30136"},
                 {"feed", "topic_id", "9"},     {"feed", "thread_id", "x1"},
                 {"feed", "thread_id", "0"},    {"feed", "thread_id", "99999999999999999999"},
                 {"feed", "thread_id", "30135"}};
  for (const auto& e : entries) {
    client::LayoutFactory* entry = pageData->add_feed_list();
    entry->set_layout(e.layout);
    client::FeedKV* info = entry->mutable_feed()->add_business_info();
    info->set_key("title");
    info->set_value("t");
    info = entry->mutable_feed()->add_business_info();
    info->set_key(e.key);
    info->set_value(e.value);
  }
  answer = ReadThreadListAnswer(feed.SerializeAsString());
  ASSERT_EQ(answer.kind, ClientAnswerKind::kOk);
  ASSERT_EQ(answer.threads.size(), 2u);
  EXPECT_EQ(answer.threads[0].id, 30136);
  EXPECT_EQ(answer.threads[1].id, 30135);
  EXPECT_FALSE(answer.hasMore);

  // An answer that names no forum reads as forum id 0; an errorno as one.
  client::FrsPageResIdl none;
  none.mutable_data();
  EXPECT_EQ(ReadThreadListAnswer(none.SerializeAsString()).forum.id, 0);
  none.mutable_error()->set_errorno(3);
  EXPECT_EQ(ReadThreadListAnswer(none.SerializeAsString()).kind, ClientAnswerKind::kError);
}

TEST(ClientAnswerTest, AThreadListIsBoundedAtEveryDepth) {
  // Empty entries of two bytes each: thread_list (7), the feed list (126,
  // 2) and one feed entry's business_info (126, 2, 2, 5).
  std::string threads, feeds, infos;
  for (std::size_t i = 0; i <= kMaxClientListEntries; ++i) {
    threads += Field(7, "");
    feeds += Field(2, "");
    infos += Field(5, "");
  }
  const std::string oneFeed = Field(2, Field(2, infos));
  const struct {
    const char* what;
    std::string message;
  } cases[] = {
      {"threads", Field(2, threads)},
      {"feed entries", Field(2, Field(126, feeds))},
      {"feed entries over two copies of page_data",
       Field(2, Field(126, feeds.substr(0, feeds.size() / 4 * 2)) +
                    Field(126, feeds.substr(feeds.size() / 4 * 2)))},
      {"one feed entry's business_info", Field(2, Field(126, oneFeed))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadThreadListAnswer(c.message).kind, ClientAnswerKind::kTooLarge);
  }
  // Up to the bound, the list is read.
  EXPECT_EQ(ReadThreadListAnswer(Field(2, threads.substr(2))).kind, ClientAnswerKind::kOk);
}

}  // namespace
}  // namespace tieba
