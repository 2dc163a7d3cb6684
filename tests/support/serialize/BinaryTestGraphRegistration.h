#pragma once
// Registers the runtime classes, constructors and "_Serialize" methods of the
// binary test graph. Include in exactly one source file of a program.
#include "tests/support/serialize/BinaryTestGraph.h"

KS_RUNTIME_CLASS(sztest::Leaf, "SzLeaf");
KS_RUNTIME_CLASS(sztest::BigLeaf, "SzBigLeaf");
KS_RUNTIME_CLASS_BASE(sztest::BigLeaf, sztest::Leaf);
KS_RUNTIME_CLASS(sztest::Root, "SzRoot");
KS_RUNTIME_CLASS(sztest::Reflected, "SzReflected");
KS_RUNTIME_CLASS(sztest::Shelf, "SzShelf");
KS_RUNTIME_CLASS(sztest::Blob, "SzBlob");
KS_RUNTIME_CLASS(sztest::Chain, "SzChain");
KS_RUNTIME_CLASS(sztest::Tag, "SzTag");
KS_RUNTIME_CLASS(sztest::Note, "SzNote");
KS_RUNTIME_CLASS(sztest::Pool, "SzPool");

// Static, in declaration order after the classes' names: the one including
// file registers them.
namespace sztest::registration {
using InInvoker = KSRF::KSConcreteMethodInvoker<Reflected, void, KSUT::KSMakeTypeList<KSIArchive*, int32_t>, false>;
using OutInvoker = KSRF::KSConcreteMethodInvoker<Reflected, void, KSUT::KSMakeTypeList<KSOArchive*, int32_t>, false>;
static const KSRF::KSConcreteConstructor<Leaf, KSUT::KSMakeTypeList<>> leafNew;
static const KSRF::KSConcreteConstructor<BigLeaf, KSUT::KSMakeTypeList<>> bigLeafNew;
static const KSRF::KSConcreteConstructor<Chain, KSUT::KSMakeTypeList<>> chainNew;
static const KSRF::KSConcreteConstructor<Note, KSUT::KSMakeTypeList<>> noteNew;
static const KSRF::KSConcreteConstructor<Reflected, KSUT::KSMakeTypeList<KSKR::KSAllocator*>> reflectedNew;
static InInvoker reflectedIn(&Reflected::SerializeIn);
static OutInvoker reflectedOut(&Reflected::SerializeOut);
static const KSRF::KSMethodRegistration<Reflected> reflectedInName(&reflectedIn, "_Serialize", u"_Serialize");
static const KSRF::KSMethodRegistration<Reflected> reflectedOutName(&reflectedOut, "_Serialize", u"_Serialize");
} // namespace sztest::registration
