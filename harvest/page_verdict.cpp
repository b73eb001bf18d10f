/*
 * Sorts one fetched thread page into a PageKind and says whether that kind is worth asking for
 * again. FactsOf reads the page title and whether the poster tag is present. ClassifyPage first
 * checks the verification signs in table order, then a 429 answer, then failure, then whether any
 * names or tags were found.
 */
#include "harvest/page_verdict.h"

#include <string_view>

#include "harvest/name_tags.h"
#include "harvest/page_outcome.h"
#include "text/codepage.h"
#include "text/text.h"

namespace tieba {
namespace {

// The signs of the forum's verification page; the first that holds names
// the page. Update here when the forum changes how it asks.
enum class SignOf { kTitle, kStatusCode, kRedirectTarget };
// One sign pairs the kind of check with the text it looks for.
struct VerificationSign {
  SignOf of;
  std::string_view text;  // UTF-8: title words, a status code, address words
};
// ClassifyPage walks this table in order and returns at the first sign that holds. A page showing
// both the title and a 403 is therefore reported by its title.
constexpr VerificationSign kVerificationSigns[] = {
    {SignOf::kTitle, "\u767e\u5ea6\u5b89\u5168\u9a8c\u8bc1"},  // the page's title
    {SignOf::kStatusCode, "403"},
    {SignOf::kRedirectTarget, "captcha"},  // ASCII case ignored
};

// FindText positions start at 1, so a result of 0 means the word was not found.
bool ContainsNoCase(std::string_view text, std::string_view word) {
  return FindText(text, word, 1, /*ignoreCase=*/true) > 0;
}

}  // namespace

// The title is read as code page 936 bytes. posterTag holds when kPosterTagLeft is found at any
// position from 1 on.
PageFacts FactsOf(std::string_view pageText) {
  return {Text(TitleText(pageText, CharBytes::kCodePage936)),
          FindText(pageText, kPosterTagLeft) >= 1};
}

PageVerdict ClassifyPage(const PageOutcome& page) {
  return ClassifyPage(page, FactsOf(page.pageText));
}

PageVerdict ClassifyPage(const PageOutcome& page, const PageFacts& facts) {
  // A redirect-target sign only counts when the final address differs from the address asked for.
  // A requested address that itself holds the word does not count.
  const bool redirected = page.finalAddress != page.address;
  for (const VerificationSign& sign : kVerificationSigns) {
    switch (sign.of) {
      case SignOf::kTitle: {
        // The table holds UTF-8, but facts.title holds code page bytes, so the word is converted
        // before the search.
        const Text word = Utf8ToAnsi(sign.text);
        if (FindText(facts.title, word) > 0) {
          return {PageKind::kVerification, "title \"" + std::string(sign.text) + "\""};
        }
        break;
      }
      case SignOf::kStatusCode:
        if (std::to_string(page.statusCode) == sign.text) {
          return {PageKind::kVerification, "HTTP " + std::string(sign.text)};
        }
        break;
      case SignOf::kRedirectTarget:
        if (redirected && ContainsNoCase(page.finalAddress, sign.text)) {
          return {PageKind::kVerification, "redirected to " + AnsiToUtf8(page.finalAddress)};
        }
        break;
    }
  }
  // This comes after the verification signs but before the failure check, so a failed 429 answer
  // is kSlowDown, not kFailed.
  if (page.statusCode == 429) return {PageKind::kSlowDown, "HTTP 429"};
  if (page.failed) return {PageKind::kFailed, ""};
  // When no names were read but the poster tag is present, the page is still kNames.
  if (page.names == 0 && !facts.posterTag) {
    return {PageKind::kNoPosterTags, ""};
  }
  return {PageKind::kNames, ""};
}

// kNames and kNoPosterTags are the kinds never asked for again.
bool AskAgain(PageKind kind) {
  return kind == PageKind::kFailed || kind == PageKind::kVerification ||
         kind == PageKind::kRefused || kind == PageKind::kSlowDown;
}

}  // namespace tieba
