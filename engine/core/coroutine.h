#pragma once
// The coroutine library types under one name. Standard libraries that predate
// <coroutine> (libc++ 13, as the browser toolchain ships) have the same types in
// <experimental/coroutine>; every file that needs them includes this instead.
#if __has_include(<coroutine>)
#include <coroutine>
namespace qv::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace qv::coro
#elif __has_include(<experimental/coroutine>)
#include <experimental/coroutine>
namespace qv::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace qv::coro
#else
#error "no coroutine support in this standard library"
#endif
