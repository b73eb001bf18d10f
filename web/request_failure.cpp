/*
 * Maps each step that can fail to its numbered message, given as code page 936 bytes, and each
 * failure cause to plain ASCII words. Callers show the numbered message for the step and may add
 * the cause's words after it. Both functions are pure lookups with no state.
 */
#include "web/request_failure.h"

namespace tieba {

// Each message begins with the enumerator's own number, so "713 ..." comes from kRead = 713.
Text FailureMessage(RequestFailure failure) {
  switch (failure) {
    case RequestFailure::kPlatform:  // 700 当前系统不支持WinHttp服务!
      return "700 \xB5\xB1\xC7\xB0\xCF\xB5\xCD\xB3\xB2\xBB\xD6\xA7\xB3\xD6WinHttp\xB7\xFE\xCE\xF1!";
    case RequestFailure::kUrl:  // 701 解析URL地址失败!
      return "701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!";
    case RequestFailure::kSession:  // 702 创建WinHttp会话失败!
      return "702 \xB4\xB4\xBD\xA8WinHttp\xBB\xE1\xBB\xB0\xCA\xA7\xB0\xDC!";
    case RequestFailure::kConnection:  // 703 创建WinHttp连接失败!
      return "703 \xB4\xB4\xBD\xA8WinHttp\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC!";
    case RequestFailure::kRequest:  // 704 创建WinHttp请求失败!
      return "704 \xB4\xB4\xBD\xA8WinHttp\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!";
    case RequestFailure::kTimeouts:  // 705 设置超时时间失败!
      return "705 \xC9\xE8\xD6\xC3\xB3\xAC\xCA\xB1\xCA\xB1\xBC\xE4\xCA\xA7\xB0\xDC!";
    case RequestFailure::kServerCredentials:  // 706 设置服务器凭证失败!
      return "706 \xC9\xE8\xD6\xC3\xB7\xFE\xCE\xF1\xC6\xF7\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!";
    case RequestFailure::kProxyCredentials:  // 707 设置代理凭证失败!
      return "707 \xC9\xE8\xD6\xC3\xB4\xFA\xC0\xED\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!";
    case RequestFailure::kCookieOption:  // 708 禁止自动设置Cookies失败!
      // The literal is split because a hex escape keeps consuming hex digits, and the "C" of
      // "Cookies" would otherwise join the preceding \xC3.
      return "708 \xBD\xFB\xD6\xB9\xD7\xD4\xB6\xAF\xC9\xE8\xD6\xC3"
             "Cookies\xCA\xA7\xB0\xDC!";
    case RequestFailure::kRedirectOption:  // 709 重定向设置失败!
      return "709 \xD6\xD8\xB6\xA8\xCF\xF2\xC9\xE8\xD6\xC3\xCA\xA7\xB0\xDC!";
    case RequestFailure::kHeaders:  // 710 设置协议头失败!
      return "710 \xC9\xE8\xD6\xC3\xD0\xAD\xD2\xE9\xCD\xB7\xCA\xA7\xB0\xDC!";
    case RequestFailure::kSend:  // 711 发送请求失败!
      return "711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!";
    case RequestFailure::kNoResponse:  // 712 服务器未响应!
      return "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!";
    case RequestFailure::kRead:  // 713 读取数据失败!
      return "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!";
  }
  // The switch returns for all fourteen enumerators, so only a value cast from an integer outside
  // them reaches here and gets "".
  return "";
}

// The answers view string literals, so they stay valid for the whole run.
std::string_view FailureCauseWords(FailureCause cause) {
  switch (cause) {
    case FailureCause::kNone:
      return "";
    case FailureCause::kNotSent:
      return "request not sent: refused before a byte went out, most likely too large";
    case FailureCause::kRedirectLoop:
      return "redirect loop: too many redirects";
    case FailureCause::kBadRedirect:
      return "redirect to a bad address: its Location names no http or https address";
  }
  // Only a cause outside the four enumerators reaches here.
  return "";
}

}  // namespace tieba
