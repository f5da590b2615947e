#pragma once
// The C++20 coroutine names in std. A standard library that has <coroutine> provides them; an
// older one (libc++ before 14) has the same machinery under std::experimental, re-exported here.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
