#pragma once
// Lambdas joined into one visitor for std::visit.

namespace zorvik {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace zorvik
