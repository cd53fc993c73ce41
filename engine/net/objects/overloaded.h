#pragma once

namespace qv {

// One visitor from several lambdas, for handling the client's event variant.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace qv
