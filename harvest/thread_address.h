// A thread's address as people paste it, and the address of each of its
// pages. One rule for both programs: the window reads its address box with
// it, the command line each address it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harvest/client_interface.h"
#include "text/text.h"

namespace tieba {

// The first "http://" or "https://" link in text (code page 936; the scheme
// in any letter case, found where a character begins), up to the first blank
// or control byte, quote ('"', '\'' and the curly ones), '<', '>', or
// full-width punctuation (U+3000-U+303F, U+FF01-U+FF65: "】", "，", the
// ideographic space); nullopt when text holds no such scheme.
// LinkInText("【标题】https://h/p/1?share=9 点开看看") == "https://h/p/1?share=9".
std::optional<Text> LinkInText(std::string_view text);

// The message for text holding no link, as the window shows it (code page
// 936): "地址格式不符，请输入 http:// 开头的正确帖子地址".
extern const std::string_view kAddressMessage;

// Whether host is one of the forum's own hosts: tieba.baidu.com, its
// subdomains (m.tieba.baidu.com, c.tieba.baidu.com, ...) and the mobile and
// mirror hosts it hands out (waptieba.baidu.com, wapp.baidu.com,
// tiebac.baidu.com, jump.bdimg.com, jump2.bdimg.com), letter case ignored.
// IsForumHost("JUMP2.bdimg.com") is true.
bool IsForumHost(std::string_view host);

// A thread as its link names it.
struct ThreadAddress {
  // A thread of the forum, read as its scheme, host and id: every parameter
  // but see_lz=1, and the fragment, are dropped from its pages' addresses.
  bool forumThread = false;
  // The forum thread's id; for any other address the digits of a path that
  // begins "/p/<digits>", which the client interface may still be asked for.
  std::optional<std::int64_t> threadId;
  // see_lz=1: only the thread starter's posts, on the page and from the
  // client interface.
  bool onlyStarter = false;
  // The thread without its page: "http://h/p/1" ("?see_lz=1" after it when
  // asked) for a forum thread; any other address without its fragment and
  // its pn parameters.
  Text thread;
  // The address the page addresses are made from (internal to PageAddress).
  Text base;
};

// Reads link (as LinkInText finds it). A forum thread is "/p/<digits>", or
// "kz=<digits>" on the forum's /f, /m, /mo/q/m and /mo/m paths, on a forum
// host (IsForumHost), or on any host once the client interface's address was
// set (api.set).
// ReadThreadAddress("https://tieba.baidu.com/f?kz=12&fr=x#5", {}) ->
//   {forumThread, 12, thread "https://tieba.baidu.com/p/12"}.
ThreadAddress ReadThreadAddress(std::string_view link, const ClientApi& api);

// The address of page (from 1) of thread. A forum thread's is
// "<scheme>://<host>/p/<id>?pn=<page>" ("?see_lz=1&pn=<page>" for
// onlyStarter). Any other address keeps its query and sets its pn parameter:
// "?pn=<page>" appended when there is no query, "&pn=<page>" when there is
// one, the first pn parameter (any letter case) replaced where it stands
// and any later one dropped.
// PageAddress(ReadThreadAddress("http://x/a?PN=5&b=1", {}), 2) == "http://x/a?pn=2&b=1".
Text PageAddress(const ThreadAddress& thread, int page);

// The thread id of address: the digits of a path that begins "/p/<digits>"
// (ending there or at a "/"); nullopt for any other address.
// ThreadIdOf("https://tieba.baidu.com/p/8211419000?pn=2") == 8211419000.
std::optional<std::int64_t> ThreadIdOf(std::string_view address);

// Whether address is a thread of the forum (ReadThreadAddress's rule).
// IsForumThread("http://TIEBA.baidu.com/p/1", {}) is true.
bool IsForumThread(std::string_view address, const ClientApi& api);

// The name of the forum that given (UTF-8, as a user typed it) names, as the
// client interface's thread list call is asked for it: UTF-8, without the
// trailing "吧". given is the forum's name, with or without "吧", or its
// address as people copy it: "http://" or "https://", a forum host
// (IsForumHost; any host once the client interface's address was set), the
// path /f (or /m, /mo/q/m, /mo/m) and a kw parameter, percent-encoded in
// UTF-8 with ie=utf-8, in GBK with ie=gbk or without ie (a name typed in
// plain characters is read as UTF-8). nullopt when given names no forum (no
// name left, a thread's address, bytes that are no text).
// ForumNameOf("示例吧", {}) == "示例";
// ForumNameOf("https://tieba.baidu.com/f?kw=%CA%BE%C0%FD", {}) == "示例".
std::optional<std::string> ForumNameOf(std::string_view given, const ClientApi& api);

// The address of thread id of a forum's list, as if a user had given it:
// "https://tieba.baidu.com/p/<id>", or "<base>/p/<id>" while the client
// interface's address is set (api.set), base being api.bases[baseIndex].
// ForumThreadAddress(30001, {}, 0) == "https://tieba.baidu.com/p/30001".
std::string ForumThreadAddress(std::int64_t id, const ClientApi& api, std::size_t baseIndex = 0);

}  // namespace tieba
