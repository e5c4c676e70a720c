/*
 * Fetches one address into one file through a libcurl easy handle that is built for each call. The
 * body goes through OnBody into a PartFile beside the target, and OnProgress reports the
 * percentage and polls the cancel flag. Both callbacks share one Transfer that lives on Download's
 * stack. After the transfer, Download checks the flags the callbacks set, then libcurl's code, the
 * HTTP status and the announced length. Only if all of them pass does the part file get renamed
 * over the target. On any other return, PartFile's destructor deletes the part file.
 */
#include "platform/Downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include "platform/FileUtil.h"
#include "platform/TextCodec.h"

namespace varnel {

namespace {

// libcurl is initialised only once per process, and its result is cached. A failed initialisation
// is reported to every later call and is never retried.
CURLcode GlobalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

// These deleters let the unique_ptrs free the handle and the header list on every early return.
struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// The file the body goes to while it arrives: ".<name>.XXXXXX.part" beside the target, created
// exclusively, so it never meets a finished download or another transfer's file. Removed unless
// Commit renamed it over the target.
class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  // A part file that was never committed is closed and unlinked. Commit clears m_path on success,
  // so the finished file is not removed.
  ~PartFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }

  // 0, or the errno of the failure.
  int Create(const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    // A target such as "dir/" has no file name.
    if (name.empty()) return EISDIR;
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Each thread has its own generator, so no lock is needed.
    thread_local std::mt19937 random{std::random_device{}()};
    // The array also holds the closing NUL, so the last letter is at index sizeof - 2.
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      // The name is shortened so that the decorations cannot make it too long for the folder.
      std::string part = ".";
      // At most 200 bytes of the name are kept. With ".", ".", six letters and ".part", the name
      // is at most 213 bytes, which is below the 255-byte name limit common on Linux.
      part.append(name, 0, 200).append(".");
      for (int i = 0; i < 6; ++i) part += kLetters[pick(random)];
      part += ".part";
      const std::filesystem::path path = dir / part;
      // O_EXCL makes the open fail with EEXIST if the name already exists. Only that error leads
      // to another random name, and any other error is returned at once.
      m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (m_fd >= 0) {
        m_path = path;
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  int Write(const char* data, size_t size) {
    // A short write continues with the rest, and EINTR is retried. A write that returns 0 is
    // treated as ENOSPC so the loop cannot spin forever.
    while (size > 0) {
      const ssize_t n = ::write(m_fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : ENOSPC;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return 0;
  }

  // Flushes the bytes and renames the file over target; 0, or the errno of the failure.
  int Commit(const std::filesystem::path& target) {
    // The bytes are flushed before the rename, so the target never names a file whose data is not
    // yet on disk. A failing close also counts as an error.
    int error = ::fsync(m_fd) == 0 ? 0 : errno;
    if (::close(m_fd) != 0 && error == 0) error = errno;
    // The descriptor is marked closed so the destructor does not close it again.
    m_fd = -1;
    if (error == 0 && ::rename(m_path.c_str(), target.c_str()) != 0) error = errno;
    // On failure m_path stays set, so the destructor removes the part file.
    if (error != 0) return error;
    m_path.clear();
    // The rename is already done at this point, and SyncFolder's result is not checked.
    SyncFolder(target.has_parent_path() ? target.parent_path() : ".");
    return 0;
  }

  const std::filesystem::path& path() const { return m_path; }

 private:
  int m_fd = -1;
  std::filesystem::path m_path;
};

// What the callbacks of one transfer share.
struct Transfer {
  PartFile* part = nullptr;
  uint64_t maxBytes = 0;
  const DownloadProgress* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  uint64_t received = 0;
  // This starts at -1 so that the first percentage, even 0, is reported.
  int lastPercent = -1;
  // A callback can only make libcurl fail with a generic error, so these flags tell Download which
  // of its own codes applies.
  int writeError = 0;
  bool tooLarge = false;
  bool cancelled = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // libcurl checks only the size a server announces; the bytes are counted here.
  if (t->maxBytes > 0 && n > t->maxBytes - t->received) {
    t->tooLarge = true;
    return 0;
  }
  if (const int error = t->part->Write(data, n); error != 0) {
    t->writeError = error;
    return 0;
  }
  t->received += n;
  return n;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // total is 0 when the server names no size, and then no progress is reported. The callback also
  // runs only when the progress function is not empty.
  if (total > 0 && *t->progress) {
    // now never exceeds the bytes that really arrived, so now * 100 cannot overflow.
    const int percent = static_cast<int>(std::clamp<curl_off_t>(now, 0, total) * 100 / total);
    if (percent != t->lastPercent) {
      t->lastPercent = percent;
      (*t->progress)(percent);
    }
  }
  if (t->cancel && t->cancel->load()) {
    t->cancelled = true;
    // A non-zero return makes libcurl abort the transfer.
    return 1;
  }
  return 0;
}

DownloadResult Failure(int code, std::string message) {
  DownloadResult r;
  r.code = code;
  r.message = std::move(message);
  return r;
}

std::string CurlText(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  // detail is libcurl's error buffer and may be empty.
  if (detail[0] != '\0') text.append(": ").append(detail);
  return text;
}

}  // namespace

CurlDownloader::CurlDownloader(DownloadOptions options) : m_options(options) {}

DownloadResult CurlDownloader::Download(const std::filesystem::path& file,
                                        std::string_view address,
                                        const DownloadProgress& progress,
                                        const std::atomic<bool>* cancel, DownloadLimits limits) {
  // A limit of 0 means no limit, so the smaller non-zero value wins. For example, own 1000 and
  // call 500 give 500, own 0 and call 500 give 500, and own 1000 and call 0 give 1000.
  const auto tighter = [](auto own, auto call) {
    return own == 0 || (call != 0 && call < own) ? call : own;
  };
  const uint64_t maxBytes = tighter(m_options.maxBytes, limits.maxBytes);
  const uint32_t totalTimeoutS = tighter(m_options.totalTimeoutS, limits.totalTimeoutS);
  // A NUL inside would cut the address short on its way to libcurl.
  if (!(StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://")) ||
      address.find('\0') != std::string_view::npos)
    return Failure(kDownloadBadAddress, "not an http:// or https:// address");
  // A cancel that is already set returns before any file is created.
  if (cancel && cancel->load()) return Failure(kDownloadCancelled, "cancelled");
  if (const CURLcode init = GlobalInit(); init != CURLE_OK)
    return Failure(init, curl_easy_strerror(init));

  // part is declared before the handle and the headers, so it is destroyed after them, and every
  // early return removes the part file.
  PartFile part;
  if (const int error = part.Create(file); error != 0)
    return Failure(kDownloadFileError,
                   "cannot create a file beside " + file.string() + ": " + std::strerror(error));

  EasyHandle easy(curl_easy_init());
  if (!easy) return Failure(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
  HeaderList headers;
  for (const char* header : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
    // If the append fails, the old list is untouched and still owned by headers. If it succeeds,
    // the returned head contains the old list, so ownership moves to it without a double free.
    curl_slist* longer = curl_slist_append(headers.get(), header);
    if (!longer) return Failure(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    (void)headers.release();
    headers.reset(longer);
  }

  Transfer transfer;
  transfer.part = &part;
  transfer.maxBytes = maxBytes;
  transfer.progress = &progress;
  transfer.cancel = cancel;
  // The error buffer is set first, so a later failing setopt or the transfer itself can fill it.
  // It must outlive curl_easy_perform.
  char detail[CURL_ERROR_SIZE] = {};
  // The string_view may not end in a NUL, so a std::string provides c_str for libcurl.
  const std::string url(address);
  CURL* h = easy.get();
  CURLcode rc = CURLE_OK;
  // The first failing setopt code is kept, and later steps still run but do not overwrite it.
  const auto set = [&rc](CURLcode step) {
    if (rc == CURLE_OK) rc = step;
  };
  set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail));
  set(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
  set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L));
  set(curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L));
  set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
  set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_options.connectTimeoutS)));
  set(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_options.stallBytesPerS)));
  set(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_options.stallTimeoutS)));
  if (totalTimeoutS > 0)
    set(curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(totalTimeoutS)));
  // A limit beyond INT64_MAX does not fit in curl_off_t, so only OnBody's count enforces it.
  if (maxBytes > 0 && maxBytes <= static_cast<uint64_t>(INT64_MAX))
    set(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes)));
  set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody));
  set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer));
  set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress));
  set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer));
  set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
  if (rc != CURLE_OK) return Failure(rc, CurlText(rc, detail));

  rc = curl_easy_perform(h);
  long status = 0;
  // The getinfo results are not checked. status stays 0 when there was no answer, and announced
  // stays -1 when the length is unknown.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t announced = -1;
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);

  DownloadResult result;
  result.httpStatus = static_cast<int>(status);
  const auto fail = [&result](int code, std::string message) {
    result.code = code;
    result.message = std::move(message);
    return result;
  };
  // The order matters. A cancel or a callback refusal leaves rc as an abort or write error, so the
  // flags are checked before the generic rc. CURLE_FILESIZE_EXCEEDED comes from libcurl's check of
  // the announced size.
  if (transfer.cancelled) return fail(kDownloadCancelled, "cancelled");
  if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
    return fail(kDownloadTooLarge,
                "larger than " + std::to_string(maxBytes) + " bytes");
  if (transfer.writeError != 0)
    return fail(kDownloadFileError, "cannot write " + part.path().string() + ": " +
                                        std::strerror(transfer.writeError));
  // With FAILONERROR set, libcurl gives this code for a status of 400 or above.
  if (rc == CURLE_HTTP_RETURNED_ERROR) return fail(rc, "HTTP " + std::to_string(status));
  if (rc != CURLE_OK) return fail(rc, CurlText(rc, detail));
  // An answer that is neither content nor a redirect libcurl could follow (304, or a 3xx
  // without a Location) carries no file.
  if (status < 200 || status > 299)
    return fail(CURLE_HTTP_RETURNED_ERROR, "HTTP " + std::to_string(status));
  // Example: if 1000 bytes are announced but only 600 arrive, the download fails and the target is
  // untouched.
  if (announced >= 0 && transfer.received < static_cast<uint64_t>(announced))
    return fail(CURLE_PARTIAL_FILE, "the transfer ended after " +
                                        std::to_string(transfer.received) + " of " +
                                        std::to_string(announced) + " bytes");
  // The file is committed only after every check has passed. If the commit fails, the part file is
  // removed by its destructor.
  if (const int error = part.Commit(file); error != 0)
    return fail(kDownloadFileError, "cannot save " + file.string() + ": " + std::strerror(error));
  result.bytes = transfer.received;
  return result;
}

}  // namespace varnel
