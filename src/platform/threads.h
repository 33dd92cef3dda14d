#pragma once
// Whether this build may start threads.
//   ML_NO_THREADS   1 on the web (WebAssembly without shared memory: std::thread throws there),
//                   else 0; may be forced with -DML_NO_THREADS=1 to try the thread-free paths
//   kHaveThreads    the same as a constant, for `if constexpr`
// Code that would hand work to a thread of its own (a checkpoint, an HTTP reply, an SDK's
// callback) must have a path without one: do the work on the frame loop (a routine, or a poll
// from Update), or through the browser's own asynchronous calls, and test that path natively
// by building with -DML_NO_THREADS=1. Never block the frame loop waiting for a thread there.
#ifndef ML_NO_THREADS
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define ML_NO_THREADS 1
#else
#define ML_NO_THREADS 0
#endif
#endif

namespace ml {
inline constexpr bool kHaveThreads = !ML_NO_THREADS;
}  // namespace ml
