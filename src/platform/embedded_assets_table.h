#pragma once
// The table the asset embedder generates at build time: one record per file of the built page,
// sorted by path (byte order), each pointing into one blob of Brotli-compressed bytes.
#include <cstddef>
#include <string_view>

namespace ostrabel::embedded {

struct AssetRecord {
  std::string_view path;          // URL path, e.g. "/assets/index-abc.js"
  std::string_view content_type;  // e.g. "text/javascript; charset=utf-8"
  std::size_t offset;             // start of the compressed bytes in the blob
  std::size_t compressed_size;
  std::size_t size;                       // decompressed size
  const std::string_view* script_hashes;  // HTML pages: CSP sources of the inline scripts
  std::size_t script_hash_count;
};

extern const AssetRecord kAssets[];
extern const std::size_t kAssetCount;
extern const unsigned char* const kBlob;

}  // namespace ostrabel::embedded
