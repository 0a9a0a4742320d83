/*
 * Checks the web page compiled into the binary against the built folder at OSTRABEL_WEB_DIST_DIR.
 * The embedded path list and every body must match that folder. A request is decoded into
 * candidate paths, with /index.html as the fallback. Each asset carries a content type, and HTML
 * pages also carry CSP hashes of their inline scripts. The helpers read the built folder, so the
 * tests follow whatever the build produced rather than fixed file names.
 */
#include "platform/embedded_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "content_types.h"
#include "inline_script_hashes.h"

namespace fs = std::filesystem;
using ostrabel::asset_path_candidates;
using ostrabel::embedded_asset_paths;
using ostrabel::serve_embedded_asset;

namespace {

// The build passes in the folder of the built page as a macro.
const fs::path kDist = OSTRABEL_WEB_DIST_DIR;

std::string read_file(const fs::path& file) {
  // The file is read in binary mode, so the bytes compare exactly, line endings included.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// URL paths of every file of the built page, sorted.
std::vector<std::string> dist_paths() {
  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(kDist))
    if (e.is_regular_file()) paths.push_back("/" + fs::relative(e.path(), kDist).generic_string());
  // The list is sorted so it can be compared whole with embedded_asset_paths().
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A real script of the built page, e.g. "/assets/index-abc.js".
std::string some_script() {
  // This takes the first script in sorted order. It returns an empty string when there is none,
  // and the caller asserts against that.
  for (const auto& p : dist_paths())
    if (p.starts_with("/assets/") && p.ends_with(".js")) return p;
  return {};
}

std::string served_path(std::string_view url_path) {
  auto asset = serve_embedded_asset(url_path);
  // "<nothing>" makes a missing asset show as a readable mismatch rather than an empty path.
  return asset ? asset->path : "<nothing>";
}

}  // namespace

TEST(EmbeddedAssets, EmbedsEveryFileOfThePageByteForByte) {
  // ASSERT stops the test here, because the body checks below assume the two lists match.
  ASSERT_EQ(embedded_asset_paths(), dist_paths());
  for (const auto& path : dist_paths()) {
    auto asset = serve_embedded_asset(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->path, path);
    // EXPECT_TRUE on == keeps gtest from printing both bodies when they differ.
    EXPECT_TRUE(asset->body == read_file(kDist / path.substr(1))) << path << " differs from the built file";
  }
}

TEST(EmbeddedAssets, FallsBackToTheStartPage) {
  const std::string script = some_script();
  ASSERT_FALSE(script.empty()) << "the built page has no script under /assets/";
  const std::string name = script.substr(std::string("/assets/").size());
  char escaped_first[4];
  // This percent-encodes the name's first byte as "%XX" in upper-case hex. The buffer holds three
  // characters plus the NUL, so "index-abc.js" would give "%69".
  std::snprintf(escaped_first, sizeof escaped_first, "%%%02X", static_cast<unsigned char>(name[0]));

  struct Case {
    std::string request, served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/reports", "/index.html"},
      {"/reports/2026/", "/index.html"},
      {"/x?y=1#z", "/index.html"},
      {"/index.html?v=2#top", "/index.html"},
      {script, script},
      {script + "?v=1#x", script},
      {"//assets/./" + name, script},
      {"/assets/" + std::string(escaped_first) + name.substr(1), script},
      {"/assets%2F" + name, script},
      {"/assets/missing.js", "/index.html"},
      {"/assets/", "/index.html"},
      // Nothing climbs out of the page or reaches a file through "..", NUL or a broken escape.
      {"/../etc/passwd", "/index.html"},
      {"/%2e%2e/%2E%2E/etc/passwd", "/index.html"},
      {"/assets/../" + script.substr(1), "/index.html"},
      {"/assets/..%2F..%2Fetc%2Fpasswd", "/index.html"},
      {script + "%00", "/index.html"},
      {script + "%00.png", "/index.html"},
      {"/assets/%zz" + name, "/index.html"},
      {"/assets/" + name + "%", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(served_path(c.request), c.served) << "request " << c.request;
}

TEST(EmbeddedAssets, TriesThePageThenHtmlThenFolderIndex) {
  using V = std::vector<std::string>;
  // The candidates are tried in order: the exact path, then ".html", then the folder's index.html,
  // then the start page.
  EXPECT_EQ(asset_path_candidates("/about"), (V{"/about", "/about.html", "/about/index.html", "/index.html"}));
  EXPECT_EQ(asset_path_candidates("/docs/setup/?tab=2"),
            (V{"/docs/setup", "/docs/setup.html", "/docs/setup/index.html", "/index.html"}));
  // Escapes are decoded to raw bytes, here the two UTF-8 bytes of "é".
  EXPECT_EQ(asset_path_candidates("/caf%C3%A9"),
            (V{"/caf\xC3\xA9", "/caf\xC3\xA9.html", "/caf\xC3\xA9/index.html", "/index.html"}));
  EXPECT_EQ(asset_path_candidates("/"), V{"/index.html"});
  // "/" and any path containing ".." yield only the start page.
  EXPECT_EQ(asset_path_candidates("/docs/../secret"), V{"/index.html"});
}

TEST(EmbeddedAssets, ServesContentTypesAndPageHashes) {
  auto page = serve_embedded_asset("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  EXPECT_TRUE(page->is_html);
  // The page's hashes must equal those computed from the built index.html, so they follow the
  // shipped markup.
  EXPECT_EQ(page->script_hashes, ostrabel::assets::inline_script_hashes(read_file(kDist / "index.html")));

  auto script = serve_embedded_asset(some_script());
  ASSERT_TRUE(script);
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  EXPECT_FALSE(script->is_html);
  // Only HTML assets carry script hashes.
  EXPECT_TRUE(script->script_hashes.empty());
}

TEST(EmbeddedAssets, ContentTypeByExtension) {
  using ostrabel::assets::content_type_for_path;
  struct Case {
    const char *path, *type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-x1.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index-x1.css", "text/css; charset=utf-8"},
      {"/assets/index-x1.js.map", "application/json"},
      {"/data.json", "application/json"},
      {"/logo.svg", "image/svg+xml"},
      {"/IMAGES/Hero.PNG", "image/png"},
      {"/photo.jpg", "image/jpeg"},
      {"/photo.webp", "image/webp"},
      {"/favicon.ico", "image/x-icon"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/robots.txt", "text/plain; charset=utf-8"},
      {"/sitemap.xml", "application/xml"},
      {"/sql.wasm", "application/wasm"},
      {"/media/tour.mp4", "video/mp4"},
      {"/downloads/setup.exe", "application/octet-stream"},
      {"/LICENSE", "application/octet-stream"},
      {"/v1.2/LICENSE", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for_path(c.path), c.type) << c.path;
}

TEST(InlineScriptHashes, HashesTheExactTextAsACspSource) {
  using ostrabel::assets::csp_sha256_source;
  // The digest is wrapped as a quoted CSP source expression. Empty text is hashed as well, not
  // rejected.
  EXPECT_EQ(csp_sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(csp_sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(InlineScriptHashes, FindsEveryInlineScriptOfAPage) {
  const std::string html = read_file(fs::path(OSTRABEL_FIXTURES_DIR) / "embedded_assets/inline_scripts.html");
  ASSERT_FALSE(html.empty());
  // Scripts with src, scripts inside comments and other elements whose name starts with
  // "script" are not inline scripts; the text keeps its whitespace exactly.
  EXPECT_EQ(ostrabel::assets::inline_script_hashes(html), (std::vector<std::string>{
                                                              "'sha256-b9dpCfKsU4K1HqOHBQ5PFB/RHQaBJFnWBgMZMLY3/Jc='",
                                                              "'sha256-IhMVu9rqW9lmTwevtAUXRty9oNmXv6gHAPgUJCS1RPc='",
                                                              "'sha256-xk0bvKh5bJKiA/tScJ94BoVhar15TeFt97ConCJ+8Rs='",
                                                          }));
}

TEST(InlineScriptHashes, CopesWithBrokenMarkup) {
  using ostrabel::assets::inline_script_texts;
  using V = std::vector<std::string_view>;
  // A script with no closing tag takes the rest of the document.
  EXPECT_EQ(inline_script_texts("<script>a()"), V{"a()"});  // runs to the end of the document
  // An unfinished start tag yields no script.
  EXPECT_EQ(inline_script_texts("<script type=\"module"), V{});
  // A comment left open swallows the rest, so the script inside it is not found.
  EXPECT_EQ(inline_script_texts("<!-- <script>a()</script>"), V{});
  // "</scrip" inside the text does not end the script, while "</script >" with a space does.
  EXPECT_EQ(inline_script_texts("<script>x = '</scrip'; y()</script >"), V{"x = '</scrip'; y()"});
  // The script with src is skipped. The empty inline one still counts, and its text is "".
  EXPECT_EQ(inline_script_texts("<script src='a.js'></script><script></script>"), V{""});
  // "<scriptx>" is another element. "data-src" is not "src", so that script is inline.
  EXPECT_EQ(inline_script_texts("<scriptx>no</scriptx><script data-src=\"x\">yes</script>"), V{"yes"});
}
