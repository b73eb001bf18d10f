// The addresses people paste: the link inside the text, the thread it names
// and the address of each of its pages.
#include "harvest/thread_address.h"

#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"

namespace tieba {
namespace {

// Code page 936 text from UTF-8, as the window's boxes hold it.
Text Gbk(std::string_view utf8) {
  // Converts to the code page the window uses, so the functions see text in the form they get from
  // the window.
  return Utf8ToAnsi(utf8);
}

TEST(LinkInTextTest, TheFirstLinkUpToABlankQuoteOrFullWidthPunctuation) {
  const std::string share =
      "https://tieba.baidu.com/p/10989983023?share=9105&fr=sharewise&see_lz=0&share_from=post"
      "&sfc=copy&client_type=2&client_version=22.1.1.0&st=1765432100&is_video=false"
      "&unique=9F3A1C0B7E2D4F6A";
  const struct {
    std::string text;  // UTF-8
    const char* link;  // nullptr: none
  } cases[] = {
      {"http://h/p/1", "http://h/p/1"},
      {"HTTPS://h/p/1", "HTTPS://h/p/1"},
      {"Http://", "Http://"},
      {"\u3010\u6807\u9898\u3011" + share + " \u70b9\u5f00\u770b\u770b", share.c_str()},
      {"\u6807\u9898" + share + "\u3000\u70b9\u5f00", share.c_str()},  // ideographic space
      {"\u770b" + share + "\uff0c\u597d\u5e16", share.c_str()},        // full-width comma
      {"\u201c" + share + "\u201d", share.c_str()},                    // curly quotes
      {"\"http://h/p/1\" <http://x>", "http://h/p/1"},
      {"<a href='http://h/p/1'>", "http://h/p/1"},
      {"see http://h/p/1\thttps://other", "http://h/p/1"},
      {"first https://a/p/1 then http://b/p/2", "https://a/p/1"},
      {"  http://h/p/1?pn=5\r\n", "http://h/p/1?pn=5"},
      {"http://h/\u641c\u7d22?kw=\u5427", "http://h/\u641c\u7d22?kw=\u5427"},  // 搜索, 吧 stay
      {"https://h/p/1\U0001F338", "https://h/p/1?"},  // an emoji is "?" in code page 936
      {"tieba.baidu.com/p/1", nullptr},
      {"ftp://h/p/1", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The text goes in as code page 936 and the link comes back in it, so it is turned back into
    // UTF-8 to compare.
    const std::optional<Text> link = LinkInText(Gbk(c.text));
    ASSERT_EQ(link.has_value(), c.link != nullptr);
    if (link) {
      EXPECT_EQ(AnsiToUtf8(*link), c.link);
    }
  }
  // A scheme is found only where a character begins: here "ht" would start
  // on the second byte of a two-byte character.
  EXPECT_FALSE(LinkInText("\xB0http://h"));
}

TEST(ThreadAddressTest, ForumThreadsAreSchemeHostAndIdAndOtherAddressesKeepTheirQuery) {
  // A default ClientApi, with no interface address set.
  const ClientApi unset{};
  const ClientApi set = *ParseClientApi("http://127.0.0.1:8123");
  const struct {
    const char* what;
    const char* link;
    bool apiSet;
    bool forum;
    std::int64_t id;  // 0: none
    // Whether the link asks for the thread starter's posts alone (see_lz=1).
    bool lz;
    // The address expected for page 3.
    const char* page3;
    // The thread's address with no page number.
    const char* thread;
  } cases[] = {
      {"today's address", "https://tieba.baidu.com/p/10989983023", false, true, 10989983023, false,
       "https://tieba.baidu.com/p/10989983023?pn=3", "https://tieba.baidu.com/p/10989983023"},
      {"a share link ending in &pn=4",
       "https://tieba.baidu.com/p/10989983023?share=9105&fr=sharewise&see_lz=0&share_from=post"
       "&sfc=copy&client_type=2&client_version=22.1.1.0&st=1765432100&is_video=false&unique=9F3A"
       "&pn=4",
       false, true, 10989983023, false, "https://tieba.baidu.com/p/10989983023?pn=3",
       "https://tieba.baidu.com/p/10989983023"},
      {"see_lz=1 keeps only the starter's posts", "http://tieba.baidu.com/p/123?see_lz=1", false,
       true, 123, true, "http://tieba.baidu.com/p/123?see_lz=1&pn=3",
       "http://tieba.baidu.com/p/123?see_lz=1"},
      {"?PN=5 and a fragment", "https://tieba.baidu.com/p/123?PN=5#post-9", false, true, 123, false,
       "https://tieba.baidu.com/p/123?pn=3", "https://tieba.baidu.com/p/123"},
      {"a link to one floor", "https://tieba.baidu.com/p/123?pid=456&cid=0#456", false, true, 123,
       false, "https://tieba.baidu.com/p/123?pn=3", "https://tieba.baidu.com/p/123"},
      {"kz on /f", "https://tieba.baidu.com/f?kz=77&fr=x", false, true, 77, false,
       "https://tieba.baidu.com/p/77?pn=3", "https://tieba.baidu.com/p/77"},
      {"kz on /mo/q/m", "http://tieba.baidu.com/mo/q/m?kz=78", false, true, 78, false,
       "http://tieba.baidu.com/p/78?pn=3", "http://tieba.baidu.com/p/78"},
      {"kz on /mo/m", "https://tieba.baidu.com/mo/m?KZ=79", false, true, 79, false,
       "https://tieba.baidu.com/p/79?pn=3", "https://tieba.baidu.com/p/79"},
      {"kz on /m", "https://m.tieba.baidu.com/m?kz=80", false, true, 80, false,
       "https://m.tieba.baidu.com/p/80?pn=3", "https://m.tieba.baidu.com/p/80"},
      {"the mobile host's parameters", "https://waptieba.baidu.com/p/81?lp=5028&mo_device=1", false,
       true, 81, false, "https://waptieba.baidu.com/p/81?pn=3", "https://waptieba.baidu.com/p/81"},
      {"a mirror host", "http://JUMP2.bdimg.com/p/82/", false, true, 82, false,
       "http://JUMP2.bdimg.com/p/82?pn=3", "http://JUMP2.bdimg.com/p/82"},
      {"another host: the query stays, pn replaced where it stands",
       "http://127.0.0.1:8123/p/2026?PN=5&see_lz=1#x", false, false, 2026, true,
       "http://127.0.0.1:8123/p/2026?pn=3&see_lz=1", "http://127.0.0.1:8123/p/2026?see_lz=1"},
      {"another host once the interface's address is set", "http://127.0.0.1:8123/p/2026?a=1", true,
       true, 2026, false, "http://127.0.0.1:8123/p/2026?pn=3", "http://127.0.0.1:8123/p/2026"},
      {"another host, no query: ?pn appended", "http://x/thread/9", false, false, 0, false,
       "http://x/thread/9?pn=3", "http://x/thread/9"},
      {"another host, a query: &pn appended", "http://x/t?id=9", false, false, 0, false,
       "http://x/t?id=9&pn=3", "http://x/t?id=9"},
      {"a second pn is dropped", "http://x/t?pn=1&id=9&Pn=2", false, false, 0, false,
       "http://x/t?pn=3&id=9", "http://x/t?id=9"},
      {"a look-alike of the forum's host", "http://tieba.baidu.com.example/p/1", false, false, 1,
       false, "http://tieba.baidu.com.example/p/1?pn=3", "http://tieba.baidu.com.example/p/1"},
      {"a forum list, no thread", "https://tieba.baidu.com/f?kw=x", false, false, 0, false,
       "https://tieba.baidu.com/f?kw=x&pn=3", "https://tieba.baidu.com/f?kw=x"},
      {"kz on another path", "https://tieba.baidu.com/home?kz=5", false, false, 0, false,
       "https://tieba.baidu.com/home?kz=5&pn=3", "https://tieba.baidu.com/home?kz=5"},
      {"no thread number", "https://tieba.baidu.com/p/12x", false, false, 0, false,
       "https://tieba.baidu.com/p/12x?pn=3", "https://tieba.baidu.com/p/12x"},
      {"thread 0", "https://tieba.baidu.com/p/0", false, false, 0, false,
       "https://tieba.baidu.com/p/0?pn=3", "https://tieba.baidu.com/p/0"},
      {"too many digits", "https://tieba.baidu.com/p/99999999999999999999", false, false, 0, false,
       "https://tieba.baidu.com/p/99999999999999999999?pn=3",
       "https://tieba.baidu.com/p/99999999999999999999"},
      {"no host at all: as it always went", "Http://", false, false, 0, false, "Http://?pn=3",
       "Http://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ThreadAddress thread = ReadThreadAddress(c.link, c.apiSet ? set : unset);
    EXPECT_EQ(thread.forumThread, c.forum);
    // A missing id compares as 0, which is why 0 marks none above.
    EXPECT_EQ(thread.threadId.value_or(0), c.id);
    EXPECT_EQ(thread.onlyStarter, c.lz);
    EXPECT_EQ(PageAddress(thread, 3), c.page3);
    EXPECT_EQ(thread.thread, c.thread);
    // IsForumThread gives the same answer as the forumThread field.
    EXPECT_EQ(IsForumThread(c.link, c.apiSet ? set : unset), c.forum);
  }
  // Page 1 with no query is byte for byte what the address always gave.
  EXPECT_EQ(PageAddress(ReadThreadAddress("http://x/a", unset), 1), "http://x/a?pn=1");
  // ThreadIdOf takes the id from /p/ and ignores the query.
  EXPECT_EQ(ThreadIdOf("https://tieba.baidu.com/p/8211419000?pn=2"), 8211419000);
}

TEST(ThreadAddressTest, TheForumsHostsAndNoOthers) {
  // Host names match without regard to letter case.
  for (const char* host : {"tieba.baidu.com", "TIEBA.BAIDU.COM", "m.tieba.baidu.com",
                           "c.tieba.baidu.com", "waptieba.baidu.com", "wapp.baidu.com",
                           "tiebac.baidu.com", "jump.bdimg.com", "jump2.bdimg.com"}) {
    EXPECT_TRUE(IsForumHost(host)) << host;
  }
  // Only the exact listed hosts count: a parent domain, an extra prefix or suffix, a leading dot
  // or a neighbouring mirror number does not.
  for (const char* host : {"baidu.com", "xtieba.baidu.com", "tieba.baidu.com.example",
                           "jump3.bdimg.com", ".tieba.baidu.com", "127.0.0.1"}) {
    EXPECT_FALSE(IsForumHost(host)) << host;
  }
}

TEST(ThreadAddressTest, AForumByItsNameOrItsAddress) {
  // Two interface addresses; the second is used for index 1 below.
  ClientApi set = *ParseClientApi("http://127.0.0.1:9,http://127.0.0.1:10");
  const ClientApi unset;
  const std::string name = "\u793a\u4f8b";  // 示例; in GBK CA BE C0 FD
  const struct {
    // The input is UTF-8, unlike the code page text other tests pass.
    std::string given;
    bool apiSet;
    std::optional<std::string> forum;
  } cases[] = {
      {name, false, name},
      {name + "\u5427", false, name},  // 吧
      {" " + name + " \u5427\t", false, name},
      {"Python", false, "Python"},
      {"https://tieba.baidu.com/f?kw=%E7%A4%BA%E4%BE%8B&ie=utf-8", false, name},
      {"https://tieba.baidu.com/f?ie=UTF-8&kw=%E7%A4%BA%E4%BE%8B%E5%90%A7#top", false, name},
      {"http://tieba.baidu.com/f?kw=%CA%BE%C0%FD&ie=gbk", false, name},
      {"https://tieba.baidu.com/f?kw=%CA%BE%C0%FD&fr=index", false, name},  // no ie: GBK
      {"https://tieba.baidu.com/f?kw=" + name, false, name},                // typed: UTF-8
      {"https://m.tieba.baidu.com/mo/q/m?kw=a+b", false, "a b"},
      {"http://127.0.0.1:9/f?kw=%E7%A4%BA%E4%BE%8B&ie=utf-8", true, name},
      {"http://127.0.0.1:9/f?kw=%E7%A4%BA%E4%BE%8B&ie=utf-8", false, std::nullopt},
      {"https://tieba.baidu.com/f?kw=%CA%BE%C0%FD&ie=utf-8", false, std::nullopt},  // not UTF-8
      {"https://tieba.baidu.com/f?kz=123&kw=a", false, std::nullopt},               // a thread
      {"https://tieba.baidu.com/p/123", false, std::nullopt},
      {"https://tieba.baidu.com/f?ie=utf-8", false, std::nullopt},
      {"https://tieba.baidu.com/home?kw=a", false, std::nullopt},
      {"https://tieba.baidu.com/f?kw=%E5%90%A7&ie=utf-8", false, std::nullopt},  // 吧 alone
      {"\u5427", false, std::nullopt},
      {"  ", false, std::nullopt},
      {"\xCA\xBE\xC0\xFD", false, std::nullopt},  // GBK bytes, no UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(ForumNameOf(c.given, c.apiSet ? set : unset), c.forum);
  }
  // With no interface set, threads go to the forum's own https address.
  EXPECT_EQ(ForumThreadAddress(30001, unset), "https://tieba.baidu.com/p/30001");
  // The third argument picks which of the interface addresses to use; 1 is the second.
  EXPECT_EQ(ForumThreadAddress(30001, set, 1), "http://127.0.0.1:10/p/30001");
}

}  // namespace
}  // namespace tieba
