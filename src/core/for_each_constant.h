// Walking a constexpr table as constants, one entry at a time.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

// Calls visit(std::integral_constant<std::size_t, I>{}) for I = 0 .. N - 1 in
// order. Walking a constexpr table this way reads each entry as a constant,
// so each name and routine becomes an address in the code itself and the
// table need not be kept in the executable: a table of addresses is one that
// the loader relocates, and so copies page by page, at every start.
// The indices go in blocks of at most 128: a fold over more nests deeper
// than some compilers allow.
template <std::size_t N, std::size_t From = 0, typename Visit>
inline void ForEachConstant(Visit&& visit) {
  constexpr std::size_t kBlock = N - From < 128 ? N - From : 128;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::integral_constant<std::size_t, From + I>{}), ...);
  }(std::make_index_sequence<kBlock>{});
  if constexpr (From + kBlock < N) ForEachConstant<N, From + kBlock>(visit);
}
