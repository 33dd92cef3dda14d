// The libcurl backend of platform/http.h: one worker thread per request, so a slow server
// never holds another request, and every thread is joined (at the latest when the process
// ends, after in-flight transfers are told to stop). A native build without threads
// (-DML_NO_THREADS=1) has no worker to run libcurl on: its requests answer "unavailable".
#include "platform/threads.h"

#if ML_NO_THREADS

#include "platform/http.h"

namespace ml {

HttpClient& PlatformHttpClient() {
  return UnavailableHttpClient();
}

}  // namespace ml

#else
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "platform/http.h"
#include "platform/log.h"

namespace ml {

namespace {

// State for one request, living on Perform's stack and reached by both curl callbacks through
// their user pointer.
struct Transfer {
  std::string body;
  size_t maxBytes = 0;
  bool tooLarge = false;
  const std::atomic<bool>* stopping = nullptr;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Tested before appending, so the body never exceeds the limit. With a limit of 10 and 8 bytes
  // held, a chunk of 4 is refused, while a chunk of 2 still fits.
  if (t->body.size() + n > t->maxBytes) {
    t->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  t->body.append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero result makes curl abort the transfer; this is how the client's destructor cuts short
  // requests still running.
  return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

HttpResponse Perform(const HttpRequest& req, const std::atomic<bool>& stopping) {
  HttpResponse out;
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.error = "cannot start a transfer";
    return out;
  }
  Transfer t;
  t.maxBytes = req.maxBytes;
  t.stopping = &stopping;
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  // curl copies each string, so the temporary may die at once, but the list itself must last until
  // the transfer is over.
  for (const auto& [k, v] : req.headers)
    headers = curl_slist_append(headers, (k + ": " + v).c_str());

  curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect could leave the rules
  // Keeps curl from using signals for its timeouts, which does not suit transfers on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeoutMs));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.timeoutMs));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // curl calls the progress function only when this is 0; without it the stop flag would go
  // unread.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  const std::string agent = Http::UserAgent();
  if (!agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  // Lets curl refuse early when the server announces a length; OnData covers replies that do not.
  // The test keeps the cast to a signed type in range.
  if (req.maxBytes < static_cast<size_t>(INT64_MAX))
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.maxBytes));
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (req.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Must come before COPYPOSTFIELDS, which copies this many bytes. Otherwise curl would measure
    // the body as a C string and cut it at the first zero byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, req.body.c_str());
  }

  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  // Tested first, because a refusal by OnData also reaches `rc` as a plain write error.
  if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    out.error = "reply larger than " + std::to_string(req.maxBytes) + " bytes";
  } else if (rc != CURLE_OK) {
    out.error = *errbuf ? errbuf : curl_easy_strerror(rc);
  } else if (out.status < 200 || out.status > 299) {
    // The body is kept, since error replies often explain themselves. Redirects end here too, as
    // they are not followed.
    out.error = "HTTP " + std::to_string(out.status);
    out.body = std::move(t.body);
  } else {
    out.ok = true;
    out.body = std::move(t.body);
  }
  if (headers) curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return out;
}

class CurlClient final : public HttpClient {
 public:
  CurlClient() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlClient() override {
    // Set before joining, so running transfers abort instead of lasting until their timeout.
    stopping_ = true;
    std::list<Worker> workers;
    {
      std::lock_guard<std::mutex> hold(lock_);
      workers.swap(workers_);
    }
    // Joined without the lock, because each worker takes it to lower the count before it ends;
    // holding it here would deadlock.
    for (Worker& w : workers)
      if (w.thread.joinable()) w.thread.join();
    curl_global_cleanup();
  }

  void Send(HttpRequest request, HttpCallback done) override {
    std::lock_guard<std::mutex> hold(lock_);
    ReapFinished();
    ++inFlight_;
    workers_.emplace_back();
    Worker& w = workers_.back();
    // The worker shares ownership of its flag, so it needs no reference into the list.
    auto finished = w.finished;
    w.thread = std::thread([this, request = std::move(request), done = std::move(done), finished] {
      HttpResponse r = Perform(request, stopping_);
      if (done) {
        try {
          done(std::move(r));
        } catch (...) {
          Debug::LogError("http: a reply handler failed for ", request.url);
        }
      }
      {
        std::lock_guard<std::mutex> hold(lock_);
        // Lowered after the handler returns, so WaitIdle covers handlers as well. A handler that
        // calls WaitIdle counts itself and gets false once the time is up.
        --inFlight_;
        idle_.notify_all();
      }
      finished->store(true);  // last: a reaper joins only a thread that no longer locks
    });
  }

  bool WaitIdle(double seconds) override {
    std::unique_lock<std::mutex> hold(lock_);
    return idle_.wait_for(hold, std::chrono::duration<double>(seconds),
                          [this] { return inFlight_ == 0; });
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool> > finished = std::make_shared<std::atomic<bool> >(false);
  };

  // Under lock_.
  void ReapFinished() {
    // Runs only from Send, so a finished thread stays unjoined until the next request or the
    // destructor.
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->finished->load()) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex lock_;
  std::condition_variable idle_;
  std::list<Worker> workers_;
  int inFlight_ = 0;
  std::atomic<bool> stopping_{false};
};

}  // namespace

HttpClient& PlatformHttpClient() {
  // Built on first use; its destructor at process exit joins the remaining workers.
  static CurlClient client;
  return client;
}

}  // namespace ml

#endif  // ML_NO_THREADS
