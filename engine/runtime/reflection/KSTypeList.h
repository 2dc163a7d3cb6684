#pragma once
// Compile-time lists of types, as invokers name a bound function's parameters:
// a head and a tail, ending in KSNullType; the empty list is a list of two
// KSNullType.
namespace KSUT {

struct KSNullType {};

template <class Head, class Tail> struct KSTypeList {
  using HeadType = Head;
  using TailType = Tail;
};

using KSEmptyTypeList = KSTypeList<KSNullType, KSNullType>;

namespace detail {
template <class... Ts> struct MakeTypeList;
template <> struct MakeTypeList<> { using type = KSEmptyTypeList; };
template <class T> struct MakeTypeList<T> { using type = KSTypeList<T, KSNullType>; };
template <class T, class U, class... Ts> struct MakeTypeList<T, U, Ts...> {
  using type = KSTypeList<T, typename MakeTypeList<U, Ts...>::type>;
};

template <class List, class... Done> struct Unpack;
template <class... Done> struct Unpack<KSEmptyTypeList, Done...> {
  template <template <class...> class Target> using Apply = Target<Done...>;
};
template <class Head, class... Done> struct Unpack<KSTypeList<Head, KSNullType>, Done...> {
  template <template <class...> class Target> using Apply = Target<Done..., Head>;
};
template <class Head, class Next, class Rest, class... Done>
struct Unpack<KSTypeList<Head, KSTypeList<Next, Rest>>, Done...> : Unpack<KSTypeList<Next, Rest>, Done..., Head> {};
} // namespace detail

template <class... Ts> using KSMakeTypeList = typename detail::MakeTypeList<Ts...>::type;

// Target<the list's types...>.
template <class List, template <class...> class Target>
using KSApplyTypeList = typename detail::Unpack<List>::template Apply<Target>;

} // namespace KSUT
