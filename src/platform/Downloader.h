#pragma once
// Fetches one address into one file, with integer percent progress, cancellation and time-outs.
// The bytes go to a temporary file beside the target and are renamed to the target only when the
// transfer is complete, so a failed, cancelled or truncated download leaves nothing behind (and
// an older file at the target stays as it was).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace varnel {

// Result codes of a download: 0 is success; libcurl's own codes (1 … 99) pass through as they
// are (for example 6: host not resolved, 7: no connection, 22: the final answer was not a success,
// 28: time-out or stall, 18: the transfer ended early); ours start at 0x100.
enum DownloadCode : int {
  kDownloadOk = 0,
  kDownloadBadAddress = 0x101,  // empty, or not an http:// or https:// address
  kDownloadFileError = 0x102,   // the temporary file could not be created, written or renamed
  kDownloadTooLarge = 0x103,    // more bytes than DownloadOptions::maxBytes
  kDownloadCancelled = 0x104,   // the cancel flag was set
};

struct DownloadOptions {
  uint32_t connectTimeoutS = 15;
  // A stalled transfer ends with code 28 when fewer than stallBytesPerS bytes a second arrive for
  // stallTimeoutS seconds.
  uint32_t stallTimeoutS = 20;
  uint32_t stallBytesPerS = 1;
  uint32_t totalTimeoutS = 0;  // 0: no limit on the whole transfer
  uint64_t maxBytes = 0;       // 0: no limit on the file's size
};

// Limits of one transfer on top of the downloader's own options (0: no further limit; the
// tighter of the two applies).
struct DownloadLimits {
  uint64_t maxBytes = 0;
  uint32_t totalTimeoutS = 0;
};

struct DownloadResult {
  int code = kDownloadOk;
  int httpStatus = 0;    // the last HTTP status seen (0 without an answer)
  uint64_t bytes = 0;    // bytes in the finished file
  std::string message;   // why it failed, for logs and the command line
  bool ok() const { return code == kDownloadOk; }
};

// Called with 0 … 100 whenever the percentage changes; only when the server names the size.
using DownloadProgress = std::function<void(int percent)>;

class Downloader {
 public:
  virtual ~Downloader() = default;
  // Downloads address into file (whose folder must exist). Only http:// and https:// addresses
  // are fetched, redirects included; HTTPS certificates and host names are checked; a final
  // answer other than a success fails. Caches on the way are asked not to answer from their
  // store. cancel, when given, is polled during the transfer (at least once a second).
  virtual DownloadResult Download(const std::filesystem::path& file, std::string_view address,
                                  const DownloadProgress& progress,
                                  const std::atomic<bool>* cancel, DownloadLimits limits = {}) = 0;
};

// libcurl.
class CurlDownloader final : public Downloader {
 public:
  explicit CurlDownloader(DownloadOptions options = {});
  DownloadResult Download(const std::filesystem::path& file, std::string_view address,
                          const DownloadProgress& progress, const std::atomic<bool>* cancel,
                          DownloadLimits limits = {}) override;

 private:
  DownloadOptions m_options;
};

}  // namespace varnel
