#pragma once
// A set of lambdas as one visitor for std::visit.

namespace quorle::base {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Needed by compilers without class template argument deduction for aggregates (clang before 17).
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace quorle::base
