#include "engine/runtime/reflection/KSMethodResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernel/heap/KSRuntimeHeap.h"
#include "engine/runtime/reflection/KSConcreteMethodInvoker.h"
#include "engine/runtime/reflection/KSPrimitiveRuntimeClass.h"
#include "tests/support/ScopedPanicMode.h"
#include "tests/support/TestAllocator.h"

namespace rf {

struct Shape {
  virtual ~Shape() = default;
  int32_t Area(int32_t scale) { return side * side * scale; }
  int32_t side = 3;
};
struct Circle : Shape {};
struct Other {
  virtual ~Other() = default;
};

// Constructors registered with and without an allocator parameter, the
// allocator form first.
struct Widget {
  Widget() = default;
  explicit Widget(KSKR::KSAllocator* allocator) : from(allocator) {}
  Widget(int32_t a, double b) : first(a), second(b) {}
  KSKR::KSAllocator* from = nullptr;
  int32_t first = -1;
  double second = -1;
};

struct Throwing {
  Throwing() { throw 7; }
};

struct Pair {
  int32_t a;
  int32_t b;
};

} // namespace rf

KS_RUNTIME_CLASS(rf::Shape, "RfShape");
KS_RUNTIME_CLASS(rf::Circle, "RfCircle");
KS_RUNTIME_CLASS_BASE(rf::Circle, rf::Shape);
KS_RUNTIME_CLASS(rf::Other, "RfOther");
KS_RUNTIME_CLASS(rf::Widget, "RfWidget");
KS_RUNTIME_CLASS(rf::Throwing, "RfThrowing");
KS_RUNTIME_CLASS(rf::Pair, "RfPair");

namespace {

using KSRF::KSConcreteFunctionInvoker;
using KSRF::KSFunctionInvokeContext;
using KSRF::KSMethodInvokeContext;
using KSRF::KSMethodResolver;
using KSRF::KSRuntimeClass;
using KSRF::KSRuntimeConstructionContext;
using KSRF::KSTypedArg;
using KSUT::KSMakeTypeList;

template <class T> KSRuntimeClass* ClassOf() { return KSRF::KSRuntimeClassImpl<T>::GetInstance(); }

KSRF::KSConcreteConstructor<rf::Widget, KSMakeTypeList<KSKR::KSAllocator*>> widgetWithAllocator;
KSRF::KSConcreteConstructor<rf::Widget, KSMakeTypeList<>> widgetPlain;
KSRF::KSConcreteConstructor<rf::Widget, KSMakeTypeList<int32_t, double>> widgetNumbers;
KSRF::KSConcreteConstructor<rf::Throwing, KSMakeTypeList<>> throwingPlain;

KSRF::KSConcreteMethodInvoker<rf::Shape, int32_t, KSMakeTypeList<int32_t>> shapeArea(&rf::Shape::Area);
const KSRF::KSMethodRegistration<rf::Shape> shapeAreaName(&shapeArea, "Area", u"Area");

// What the bound free functions received.
struct Seen {
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  float f = 0;
  bool b = false;
  const void* p = nullptr;
  int32_t calls = 0;
  std::string which;
} seen;

void TakeInt(int32_t v) { seen.i = v, ++seen.calls; }
void TakeInt64(int64_t v) { seen.i = v, ++seen.calls; }
void TakeUint64(uint64_t v) { seen.u = v, ++seen.calls; }
void TakeFloat(float v) { seen.f = v, ++seen.calls; }
void TakeBool(bool v) { seen.b = v, ++seen.calls; }
void TakeInt8(int8_t v) { seen.i = v, ++seen.calls; }
void TakeString(const char* v) { seen.p = v, ++seen.calls; }
void TakeNothing() { ++seen.calls; }
void FloatInt(float, int32_t) { seen.which = "float,int", ++seen.calls; }
void IntInt(int32_t, int32_t) { seen.which = "int,int", ++seen.calls; }
void ShapeAndText(rf::Shape* s, const char* t) { seen.p = s, seen.which = t ? t : "(null)", ++seen.calls; }
void ShapeRef(rf::Shape& s) { seen.p = &s, ++seen.calls; }
void OtherFirst(rf::Other*, int32_t) { seen.which = "other", ++seen.calls; }
void ShapeFirst(rf::Shape*, int32_t) { seen.which = "shape", ++seen.calls; }
int32_t Twice(int32_t v) { return v * 2; }
bool Negate(bool v) { return !v; }
const char* Greeting() { return "hello"; }
rf::Shape& TheShape() {
  static rf::Shape shape;
  return shape;
}
rf::Pair MakePair(int32_t a, int32_t b) { return {a, b}; }

#define GLOBAL(name, R, ...)                                                                                           \
  KSConcreteFunctionInvoker<R, KSMakeTypeList<__VA_ARGS__>> name##Invoker(&name);                                      \
  const bool name##Registered = (KSRF::KSRegisterGlobalFunction(&name##Invoker, "Rf" #name, u"Rf" #name), true)

GLOBAL(TakeInt, void, int32_t);
GLOBAL(TakeInt64, void, int64_t);
GLOBAL(TakeUint64, void, uint64_t);
GLOBAL(TakeFloat, void, float);
GLOBAL(TakeBool, void, bool);
GLOBAL(TakeInt8, void, int8_t);
GLOBAL(TakeString, void, const char*);
GLOBAL(TakeNothing, void);
GLOBAL(ShapeAndText, void, rf::Shape*, const char*);
GLOBAL(ShapeRef, void, rf::Shape&);
GLOBAL(Twice, int32_t, int32_t);
GLOBAL(Negate, bool, bool);
GLOBAL(Greeting, const char*);
GLOBAL(TheShape, rf::Shape&);
GLOBAL(MakePair, rf::Pair, int32_t, int32_t);
// Two overloads under one name, float first.
KSConcreteFunctionInvoker<void, KSMakeTypeList<float, int32_t>> floatIntInvoker(&FloatInt);
KSConcreteFunctionInvoker<void, KSMakeTypeList<int32_t, int32_t>> intIntInvoker(&IntInt);
const bool overloadsRegistered = (KSRF::KSRegisterGlobalFunction(&floatIntInvoker, "RfPick", u"RfPick"),
                                  KSRF::KSRegisterGlobalFunction(&intIntInvoker, "RfPick", u"RfPick"), true);
KSConcreteFunctionInvoker<void, KSMakeTypeList<rf::Other*, int32_t>> otherFirstInvoker(&OtherFirst);
KSConcreteFunctionInvoker<void, KSMakeTypeList<rf::Shape*, int32_t>> shapeFirstInvoker(&ShapeFirst);
const bool typedRegistered = (KSRF::KSRegisterGlobalFunction(&otherFirstInvoker, "RfTyped", u"RfTyped"),
                              KSRF::KSRegisterGlobalFunction(&shapeFirstInvoker, "RfTyped", u"RfTyped"), true);

bool Call(const char* name, KSFunctionInvokeContext& context) {
  KSMethodResolver* entry = KSRF::KSFindGlobalFunction(name);
  EXPECT_NE(entry, nullptr) << name;
  seen = Seen();
  return entry && entry->Invoke(&context);
}

TEST(KSInvokeTest, ScriptNumbersConvertToEveryParameterTypeWithoutUndefinedBehaviour) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* function;
    double number;
    int64_t i;
    uint64_t u;
    float f;
  } cases[] = {
      {"RfTakeInt", 2.7, 2, 0, 0},
      {"RfTakeInt", -2.7, -2, 0, 0},
      {"RfTakeInt8", 300.0, 44, 0, 0}, // truncated to the parameter's width
      {"RfTakeInt64", 1e300, std::numeric_limits<int64_t>::max(), 0, 0},
      {"RfTakeInt64", -1e300, std::numeric_limits<int64_t>::min(), 0, 0},
      {"RfTakeInt64", nan, 0, 0, 0},
      {"RfTakeUint64", 9223372036854777856.0, 0, 9223372036854777856u, 0},
      {"RfTakeUint64", 1e30, 0, std::numeric_limits<uint64_t>::max(), 0},
      {"RfTakeUint64", -1.0, 0, std::numeric_limits<uint64_t>::max(), 0},
      {"RfTakeFloat", 0.1, 0, 0, 0.1f},
      {"RfTakeFloat", 1e300, 0, 0, std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    KSFunctionInvokeContext context;
    context.SetDouble(0, c.number);
    ASSERT_TRUE(Call(c.function, context)) << c.function << " " << c.number;
    EXPECT_EQ(seen.calls, 1);
    if (std::string(c.function) == "RfTakeUint64")
      EXPECT_EQ(seen.u, c.u) << c.number;
    else if (std::string(c.function) == "RfTakeFloat")
      EXPECT_EQ(seen.f, c.f) << c.number;
    else
      EXPECT_EQ(seen.i, c.i) << c.function << " " << c.number;
  }

  KSFunctionInvokeContext boolToInt;
  boolToInt.SetBool(0, true);
  ASSERT_TRUE(Call("RfTakeInt", boolToInt));
  EXPECT_EQ(seen.i, 1);
  KSFunctionInvokeContext halfToBool;
  halfToBool.SetDouble(0, 0.5);
  ASSERT_TRUE(Call("RfTakeBool", halfToBool));
  EXPECT_FALSE(seen.b);
}

TEST(KSInvokeTest, OverloadsAreChosenExactFirstThenByStorage) {
  KSFunctionInvokeContext numbers;
  numbers.SetDouble(0, 1.0);
  numbers.SetDouble(1, 2.0);
  ASSERT_TRUE(Call("RfPick", numbers));
  EXPECT_EQ(seen.which, "float,int");

  KSFunctionInvokeContext ints;
  ints.SetInt(0, 2);
  ints.SetInt(1, 3);
  ASSERT_TRUE(Call("RfPick", ints));
  EXPECT_EQ(seen.which, "int,int");

  KSFunctionInvokeContext one;
  one.SetInt(0, 2);
  EXPECT_FALSE(Call("RfPick", one));
  EXPECT_EQ(seen.calls, 0);

  KSFunctionInvokeContext extra;
  extra.SetInt(0, 1);
  EXPECT_FALSE(Call("RfTakeNothing", extra));
  EXPECT_EQ(seen.calls, 0);
}

TEST(KSInvokeTest, TypedArgumentsAreCheckedAgainstTheBaseLinks) {
  rf::Circle circle;
  rf::Other other;
  struct Case {
    KSTypedArg argument;
    bool accepted;
  } cases[] = {
      {{ClassOf<rf::Circle>(), &circle}, true},
      {{ClassOf<rf::Shape>(), &circle}, true},
      {{ClassOf<rf::Other>(), &other}, false},
      {{ClassOf<rf::Circle>(), nullptr}, false},
      {{nullptr, &circle}, false},
  };
  for (const Case& c : cases) {
    KSFunctionInvokeContext context;
    context.SetTypedArg(0, c.argument);
    EXPECT_EQ(Call("RfShapeRef", context), c.accepted);
    EXPECT_EQ(seen.calls, c.accepted ? 1 : 0);
  }

  // A typed argument opens its group of four to every overload; the one whose
  // class check fails is skipped and the next is tried.
  KSFunctionInvokeContext context;
  context.SetTypedArg(0, {ClassOf<rf::Circle>(), &circle});
  context.SetInt(1, 5);
  ASSERT_TRUE(Call("RfTyped", context));
  EXPECT_EQ(seen.which, "shape");
}

TEST(KSInvokeTest, UntypedNumbersAreNeverTakenAsAddresses) {
  rf::Circle circle;
  // The typed argument at 0 makes the number at 1 pass the pre-selection
  // for the text parameter; the invoker itself refuses it.
  KSFunctionInvokeContext number;
  number.SetTypedArg(0, {ClassOf<rf::Circle>(), &circle});
  number.SetDouble(1, 4096.0);
  EXPECT_FALSE(Call("RfShapeAndText", number));
  EXPECT_EQ(seen.calls, 0);

  KSFunctionInvokeContext wrongPointer;
  wrongPointer.SetTypedArg(0, {ClassOf<rf::Circle>(), &circle});
  wrongPointer.SetWideString(1, u"wide");
  EXPECT_FALSE(Call("RfShapeAndText", wrongPointer));

  KSFunctionInvokeContext text;
  const char* hello = "hello";
  text.SetTypedArg(0, {ClassOf<rf::Circle>(), &circle});
  text.SetString(1, hello);
  ASSERT_TRUE(Call("RfShapeAndText", text));
  EXPECT_EQ(seen.p, &circle);
  EXPECT_EQ(seen.which, "hello");

  KSFunctionInvokeContext null;
  null.SetTypedArg(0, {ClassOf<rf::Circle>(), &circle});
  null.SetNull(1);
  ASSERT_TRUE(Call("RfShapeAndText", null));
  EXPECT_EQ(seen.which, "(null)");

  KSFunctionInvokeContext reference;
  reference.SetDouble(0, 4096.0);
  EXPECT_FALSE(Call("RfShapeRef", reference));
  KSFunctionInvokeContext nullReference;
  nullReference.SetNull(0);
  EXPECT_FALSE(Call("RfShapeRef", nullReference));
  EXPECT_EQ(seen.calls, 0);

  KSFunctionInvokeContext same;
  same.SetString(0, hello);
  ASSERT_TRUE(Call("RfTakeString", same));
  EXPECT_EQ(seen.p, hello);
}

TEST(KSInvokeTest, ArgumentIndexesFrom15AreRefused) {
  KSFunctionInvokeContext context;
  EXPECT_TRUE(context.SetInt(14, 1));
  EXPECT_FALSE(context.SetInt(15, 1));
  EXPECT_FALSE(context.SetDouble(-1, 1.0));
  EXPECT_FALSE(context.SetTypedArg(40, {}));
  EXPECT_FALSE(Call("RfTakeNothing", context));

  KSFunctionInvokeContext overfull;
  EXPECT_FALSE(overfull.SetNull(15));
  EXPECT_FALSE(Call("RfTakeNothing", overfull));
  EXPECT_EQ(seen.calls, 0);

  KSFunctionInvokeContext counted;
  counted.SetInt(2, 1);
  counted.SetNull(1);
  EXPECT_EQ(counted.GetArgumentCount(), 3);
}

TEST(KSInvokeTest, ResultsCarryTheirKindAndKey) {
  KSFunctionInvokeContext number;
  number.SetInt(0, 21);
  ASSERT_TRUE(Call("RfTwice", number));
  EXPECT_EQ(number.GetResult().kind, KSRF::KS_INVOKE_RESULT_NUMBER);
  EXPECT_EQ(number.GetResult().key, KSRF::KSTypeKeys<int32_t>::Value());
  EXPECT_EQ(number.GetResult().GetNumber(), 42.0);
  EXPECT_EQ(number.GetResult().pointer, 42u);

  KSFunctionInvokeContext boolean;
  boolean.SetBool(0, false);
  ASSERT_TRUE(Call("RfNegate", boolean));
  EXPECT_EQ(boolean.GetResult().key, KSRF::KSTypeKeys<bool>::Value());
  EXPECT_EQ(boolean.GetResult().GetNumber(), 1.0);

  KSFunctionInvokeContext text;
  ASSERT_TRUE(Call("RfGreeting", text));
  EXPECT_EQ(text.GetResult().kind, KSRF::KS_INVOKE_RESULT_POINTER);
  EXPECT_EQ(text.GetResult().key, KSRF::KSTypeKeys<char>::Pointer());
  EXPECT_STREQ(static_cast<const char*>(text.GetResult().GetPointer()), "hello");

  KSFunctionInvokeContext reference;
  ASSERT_TRUE(Call("RfTheShape", reference));
  EXPECT_EQ(reference.GetResult().kind, KSRF::KS_INVOKE_RESULT_REFERENCE);
  EXPECT_EQ(reference.GetResult().GetPointer(), &TheShape());
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(reference.GetResult().key), ClassOf<rf::Shape>());

  KSFunctionInvokeContext object;
  object.SetInt(0, 4);
  object.SetInt(1, 5);
  ASSERT_TRUE(Call("RfMakePair", object));
  EXPECT_EQ(object.GetResult().kind, KSRF::KS_INVOKE_RESULT_OBJECT);
  EXPECT_EQ(KSRuntimeClass::FindByTypeKey(object.GetResult().key), ClassOf<rf::Pair>());
  const auto* pair = reinterpret_cast<const rf::Pair*>(object.GetResult().storage);
  EXPECT_EQ(pair->a, 4);
  EXPECT_EQ(pair->b, 5);
}

TEST(KSInvokeTest, MethodTargetsAreChecked) {
  KSMethodResolver* area = KSRuntimeClass::FindMethod(ClassOf<rf::Circle>(), "Area");
  ASSERT_NE(area, nullptr);
  rf::Circle circle;
  rf::Other other;

  KSMethodInvokeContext call;
  call.SetTarget({ClassOf<rf::Circle>(), &circle});
  call.SetInt(0, 2);
  ASSERT_TRUE(area->Invoke(&call));
  EXPECT_EQ(call.GetResult().GetNumber(), 18.0);
  EXPECT_EQ(call.GetEntry(), area);

  KSMethodInvokeContext unrelated;
  unrelated.SetTarget({ClassOf<rf::Other>(), &other});
  unrelated.SetInt(0, 2);
  EXPECT_FALSE(area->Invoke(&unrelated));

  // A null target is refused whether or not the check was asked for.
  for (bool check : {true, false}) {
    KSMethodInvokeContext null(check);
    null.SetTarget({ClassOf<rf::Circle>(), nullptr});
    null.SetInt(0, 2);
    EXPECT_FALSE(area->Invoke(&null));
  }
}

TEST(KSCreateInstanceTest, CreatesByClassNameWithTheMatchingConstructor) {
  KSRuntimeClass* widgetClass = KSRuntimeClass::FindByName("RfWidget");
  ASSERT_NE(widgetClass, nullptr);

  // No context: the constructor without parameters, on the runtime heap,
  // although the allocator constructor was registered first.
  KSTypedArg plain = widgetClass->CreateInstance(nullptr);
  ASSERT_NE(plain.object, nullptr);
  EXPECT_EQ(plain.runtimeClass, widgetClass);
  EXPECT_EQ(static_cast<rf::Widget*>(plain.object)->from, nullptr);
  EXPECT_EQ(KSFindHeapOfAddress(plain.object), KSGetRuntimeHeapAllocator());
  widgetClass->DestroyInstance(plain, nullptr);

  TestAllocator allocator;
  KSRuntimeConstructionContext withAllocator(&allocator);
  withAllocator.SetPointer(0, &allocator, KSRF::KSPointerKeyOf<KSKR::KSAllocator>());
  KSTypedArg made = widgetClass->CreateInstance(&withAllocator);
  ASSERT_NE(made.object, nullptr);
  EXPECT_EQ(static_cast<rf::Widget*>(made.object)->from, &allocator);
  EXPECT_EQ(allocator.liveBlocks, 1u);
  widgetClass->DestroyInstance(made, &allocator);
  EXPECT_EQ(allocator.liveBlocks, 0u);

  KSRuntimeConstructionContext numbers(&allocator);
  numbers.SetDouble(0, 7.9);
  numbers.SetDouble(1, 0.25);
  KSTypedArg converted = widgetClass->CreateInstance(&numbers);
  ASSERT_NE(converted.object, nullptr);
  EXPECT_EQ(static_cast<rf::Widget*>(converted.object)->first, 7);
  EXPECT_EQ(static_cast<rf::Widget*>(converted.object)->second, 0.25);
  widgetClass->DestroyInstance(converted, &allocator);

  allocator.budget = 0;
  KSRuntimeConstructionContext starved(&allocator);
  const KSTypedArg none = widgetClass->CreateInstance(&starved);
  EXPECT_EQ(none.object, nullptr);
  EXPECT_EQ(none.runtimeClass, widgetClass);

  EXPECT_EQ(ClassOf<rf::Shape>()->CreateInstance(nullptr).runtimeClass, nullptr);
  EXPECT_EQ(KSRuntimeClass::FindByName("ks_int32")->CreateInstance(nullptr).object, nullptr);
}

TEST(KSCreateInstanceTest, AFailingConstructorGivesItsBlockBack) {
  TestAllocator allocator;
  KSRuntimeConstructionContext context(&allocator);
  EXPECT_THROW(ClassOf<rf::Throwing>()->CreateInstance(&context), int);
  EXPECT_EQ(allocator.allocations, 1u);
  EXPECT_EQ(allocator.liveBlocks, 0u);
}

TEST(KSGlobalFunctionTest, FoundByNarrowAndWideNameAndListed) {
  KSMethodResolver* narrow = KSRF::KSFindGlobalFunction("RfPick");
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(KSRF::KSFindGlobalFunction(u"RfPick"), narrow);
  EXPECT_EQ(narrow->GetOwner(), KSRuntimeClass::FindByName("<function>"));
  EXPECT_EQ(narrow->GetInvokerCount(), 2u);
  EXPECT_EQ(KSRF::KSFindGlobalFunction(""), nullptr);
  EXPECT_EQ(KSRF::KSFindGlobalFunction("RfPicks"), nullptr);
  EXPECT_EQ(KSRF::KSFindGlobalFunction(static_cast<const char*>(nullptr)), nullptr);
  const std::vector<KSMethodResolver*> all(KSRF::KSBeginGlobalFunctions(), KSRF::KSEndGlobalFunctions());
  EXPECT_EQ(std::count(all.begin(), all.end(), narrow), 1);
  for (size_t i = 1; i < all.size(); ++i)
    EXPECT_LE(std::string(all[i - 1]->GetName()).size(), std::string(all[i]->GetName()).size());
}

TEST(KSMethodResolverTest, InvokersAddedAfterTheFirstCallAreNeverUsed) {
  KSMethodResolver entry(nullptr, "Late", u"Late");
  KSFunctionInvokeContext before;
  EXPECT_FALSE(entry.Invoke(&before));
  entry.AddInvoker(&TakeNothingInvoker);
  KSFunctionInvokeContext after;
  EXPECT_TRUE(entry.Invoke(&after));

  KSMethodResolver late(nullptr, "Late", u"Late");
  late.AddInvoker(&TwiceInvoker);
  KSFunctionInvokeContext first;
  EXPECT_FALSE(late.Invoke(&first));
  late.AddInvoker(&TakeNothingInvoker);
  KSFunctionInvokeContext second;
  EXPECT_FALSE(late.Invoke(&second));
  EXPECT_EQ(late.GetCacheBuildCount(), 1u);
}

TEST(KSMethodResolverTest, AFirstCallFromManyThreadsBuildsTheCacheOnce) {
  for (int32_t round = 0; round < 4; ++round) {
    KSMethodResolver entry(nullptr, "Pick", u"Pick");
    entry.AddInvoker(&floatIntInvoker);
    entry.AddInvoker(&intIntInvoker);
    entry.AddInvoker(&TwiceInvoker);
    std::atomic<int32_t> ready{0};
    std::atomic<int32_t> succeeded{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 16; ++t)
      threads.emplace_back([&] {
        ready.fetch_add(1);
        while (ready.load() < 16)
          std::this_thread::yield();
        KSFunctionInvokeContext context;
        context.SetInt(0, 4);
        if (entry.Invoke(&context) && context.GetResult().GetNumber() == 8.0) succeeded.fetch_add(1);
      });
    for (std::thread& thread : threads)
      thread.join();
    EXPECT_EQ(succeeded.load(), 16);
    EXPECT_EQ(entry.GetCacheBuildCount(), 1u);
  }
}

TEST(KSMethodResolverTest, ANullInvokerStops) {
  KSMethodResolver entry(nullptr, "X", u"X");
  EXPECT_EQ(
      PanicMessageOf([&] { entry.AddInvoker(static_cast<KSRF::KSMethodInvoker<KSFunctionInvokeContext>*>(nullptr)); }),
      "Given MethodInvoker is NULL. Logical error.");
  EXPECT_EQ(PanicMessageOf([] { KSRF::KSRegisterGlobalFunction(&TakeNothingInvoker, nullptr, nullptr); }),
            "Logical error: Given function name is NULL.");
}

} // namespace
