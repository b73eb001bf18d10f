// Decoding whole thread pages into code page 936 with CharsetToAnsi, each
// beside the plain ICU conversion of the same bytes (decoded to UTF-16 with
// the page's converter, then encoded with the code page 936 one):
//   Decode/utf8/<size>, IcuPlain/utf8/<size>  a UTF-8 page of markup and
//       Chinese posts (30 posts) of about 300 KB and 600 KB;
//   Decode/gbk/<size>, IcuPlain/gbk/<size>  the same page in GBK;
//   Decode/markup/<size>, IcuPlain/markup/<size>  a UTF-8 page of the same
//       shape that is four fifths ASCII markup and script;
//   Decode/latin/<size>, IcuPlain/latin/<size>  a UTF-8 page whose posts are
//       pinyin with each tone mark written as a letter and a combining mark,
//       every one of them composed: what the composing path costs.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace {

using tieba::Bytes;

// A two-byte character of the common range of code page 936.
void AppendChinese(std::string& out, std::mt19937& random) {
  out += static_cast<char>(0xB0 + random() % 40);
  out += static_cast<char>(0xA1 + random() % 94);
}

// A thread page of 30 posts in code page 936: each post carries its poster's
// name in the image tag and the name link, and Chinese post text with line
// breaks and the odd smiley up to the target size. With heavyMarkup, four
// fifths of each post are markup and script instead (as on pages that inline
// their scripts and data).
std::string MakeAnsiPage(std::size_t targetBytes, bool heavyMarkup) {
  std::mt19937 random(936);
  constexpr int kPosts = 30;
  const std::size_t perPost = targetBytes / kPosts;
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>\xCC\xFB\xD7\xD3</title>"
      "<link rel=\"stylesheet\" href=\"//static/style.css\"></head><body>\r\n";
  for (int p = 0; p < kPosts; ++p) {
    std::string name;
    for (int k = 0; k < 3; ++k) AppendChinese(name, random);
    name += std::to_string(p);
    std::string post = "<div class=\"l_post j_l_post\" data-field=\"{&quot;pid&quot;:";
    post += std::to_string(100000 + p) + "}\"><ul class=\"p_author\"><li class=\"icon\"><a>";
    post += "<img username=\"" + name + "\" class=\"\" src=\"//img/portrait/abc.jpg\"></a></li>";
    post += "<li class=\"d_name\"><a class=\"p_author_name j_user_card\" href=\"/home/main?un=";
    post += name + "\" target=\"_blank\">" + name + "</a></li></ul>";
    if (heavyMarkup) {
      post += "<script>";
      while (post.size() < perPost * 4 / 5) {
        post +=
            "PageData.push({\"post_id\":" + std::to_string(random() % 100000) +
            ",\"is_anonym\":false,\"open_type\":\"\",\"level\":" + std::to_string(random() % 18) +
            "});\n";
      }
      post += "</script>";
    }
    post += "<div class=\"d_post_content j_d_post_content\">";
    while (post.size() + 16 < perPost) {
      for (int k = 2 + static_cast<int>(random() % 30); k > 0; --k) AppendChinese(post, random);
      switch (random() % 8) {
        case 0:
          post += "<br>";
          break;
        case 1:
          post += "\xA3\xAC";
          break;  // full-width comma
        case 2:
          post += "<img class=\"BDE_Smiley\" src=\"//img/face/i_f25.png\">";
          break;
        case 3:
          post += " 2026 ";
          break;
        default:
          break;
      }
    }
    post += "</div></div>\r\n";
    page += post;
  }
  return page + "</body></html>\r\n";
}

// The same shape with pinyin post text, in UTF-8, tone marks decomposed.
std::string MakePinyinPage(std::size_t targetBytes) {
  std::mt19937 random(936);
  static const char* const kSyllables[] = {
      "ma\xCC\x84",    "ni\xCC\x8C",  "ha\xCC\x8C", "shi\xCC\x80",
      "zho\xCC\x84ng", "we\xCC\x81n", "lu\xCC\x88", "de"};
  std::string page = "<html><body>\r\n";
  while (page.size() < targetBytes) {
    page += "<div class=\"d_post_content\">";
    for (int k = 0; k < 200; ++k) {
      page += kSyllables[random() % std::size(kSyllables)];
      page += ' ';
    }
    page += "</div>\r\n";
  }
  return page + "</body></html>\r\n";
}

Bytes ToBytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

const Bytes& Page(const std::string& charset, std::size_t size) {
  static std::vector<std::unique_ptr<std::pair<std::string, Bytes>>> pages;
  const std::string key = charset + std::to_string(size);
  for (const auto& p : pages) {
    if (p->first == key) return p->second;
  }
  Bytes bytes;
  if (charset == "gbk") bytes = ToBytes(MakeAnsiPage(size, false));
  if (charset == "utf-8") bytes = ToBytes(tieba::AnsiToUtf8(MakeAnsiPage(size, false)));
  if (charset == "markup") bytes = ToBytes(tieba::AnsiToUtf8(MakeAnsiPage(size, true)));
  if (charset == "latin") bytes = ToBytes(MakePinyinPage(size));
  pages.push_back(std::make_unique<std::pair<std::string, Bytes>>(key, std::move(bytes)));
  return pages.back()->second;
}

std::string CharsetOf(const std::string& page) {
  return page == "latin" || page == "markup" ? "utf-8" : page;
}

void BM_Decode(benchmark::State& state, const std::string& page) {
  const Bytes& bytes = Page(page, static_cast<std::size_t>(state.range(0)));
  const std::string charset = CharsetOf(page);
  for (auto _ : state) {
    std::optional<tieba::Text> text = tieba::CharsetToAnsi(bytes, charset);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// ucnv_toUChars with the page's converter, then ucnv_fromUChars with code page
// 936: what the conversion costs in ICU itself, converters opened once.
void BM_IcuPlain(benchmark::State& state, const std::string& page) {
  const Bytes& bytes = Page(page, static_cast<std::size_t>(state.range(0)));
  UErrorCode err = U_ZERO_ERROR;
  UConverter* from = ucnv_open(CharsetOf(page).c_str(), &err);
  UConverter* to = ucnv_open("windows-936-2000", &err);
  if (U_FAILURE(err)) {
    state.SkipWithError("no converter");
    return;
  }
  const char* source = reinterpret_cast<const char*>(bytes.data());
  const auto sourceSize = static_cast<int32_t>(bytes.size());
  for (auto _ : state) {
    std::u16string units(bytes.size() + 1, u'\0');
    err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(from, units.data(), static_cast<int32_t>(units.size()), source,
                                    sourceSize, &err);
    std::string out(static_cast<std::size_t>(n) * 2 + 2, '\0');
    const int32_t m =
        ucnv_fromUChars(to, out.data(), static_cast<int32_t>(out.size()), units.data(), n, &err);
    out.resize(static_cast<std::size_t>(m));
    benchmark::DoNotOptimize(out);
  }
  if (U_FAILURE(err)) state.SkipWithError("conversion failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  ucnv_close(from);
  ucnv_close(to);
}

BENCHMARK_CAPTURE(BM_Decode, utf8, std::string("utf-8"))->Arg(300 << 10)->Arg(600 << 10);
BENCHMARK_CAPTURE(BM_IcuPlain, utf8, std::string("utf-8"))->Arg(300 << 10)->Arg(600 << 10);
BENCHMARK_CAPTURE(BM_Decode, gbk, std::string("gbk"))->Arg(300 << 10)->Arg(600 << 10);
BENCHMARK_CAPTURE(BM_IcuPlain, gbk, std::string("gbk"))->Arg(300 << 10)->Arg(600 << 10);
BENCHMARK_CAPTURE(BM_Decode, markup, std::string("markup"))->Arg(300 << 10)->Arg(600 << 10);
BENCHMARK_CAPTURE(BM_IcuPlain, markup, std::string("markup"))->Arg(300 << 10)->Arg(600 << 10);
BENCHMARK_CAPTURE(BM_Decode, latin, std::string("latin"))->Arg(300 << 10);
BENCHMARK_CAPTURE(BM_IcuPlain, latin, std::string("latin"))->Arg(300 << 10);

}  // namespace

BENCHMARK_MAIN();
