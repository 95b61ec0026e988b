// ds_map and ds_list against the standard containers doing the same work
// with 10^6 keys: a map adds every key, finds every key and deletes every
// key; a list appends 10^6 values, and finds values spread over a list of
// 10^6 (a find is a linear scan with the ds precision, so 100 finds stand
// for the work rather than 10^6).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/value.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"

namespace {

// Both the number of map keys and the length of every list. Searches take their targets modulo
// this number, so each target is a value the list holds.
constexpr int kKeys = 1000000;
constexpr int kListFinds = 100;

std::vector<RValue> RealKeys() {
  std::vector<RValue> keys(kKeys);
  for (int i = 0; i < kKeys; ++i) {
    RValue_MarkEmpty(&keys[i]);
    // Multiples of 1.5 are exact in a double, so all keys are distinct and every second one has a
    // fraction: 0, 1.5, 3, up to 1,499,998.5.
    RValue_SetReal(&keys[i], i * 1.5);
  }
  return keys;
}

std::vector<RValue> StringKeys() {
  std::vector<RValue> keys(kKeys);
  for (int i = 0; i < kKeys; ++i) {
    RValue_MarkEmpty(&keys[i]);
    RValue_SetString(&keys[i], ("key" + std::to_string(i)).c_str());
  }
  return keys;
}

// The map is built and destroyed inside the timed loop, so growth from empty and teardown count
// too. The three passes must keep their order: the result of Find is dereferenced unchecked, which
// relies on every key having been added and none deleted yet.
void MapAddFindDelete(benchmark::State& state, const std::vector<RValue>& keys) {
  RValue value;
  RValue_MarkEmpty(&value);
  RValue_SetReal(&value, 1);
  for (auto _ : state) {
    CDS_Map map;
    for (const RValue& k : keys) map.Add(&k, &value);
    // Each value is 1, so the sum should reach 1,000,000; handing it to DoNotOptimize keeps the
    // lookups from being dropped as unused.
    double sum = 0;
    for (const RValue& k : keys) sum += map.Find(&k)->value.real;
    for (const RValue& k : keys) map.Delete(&k);
    benchmark::DoNotOptimize(sum);
  }
  // Add, find and delete count as one item each, which makes 3,000,000 items per iteration.
  state.SetItemsProcessed(state.iterations() * kKeys * 3);
}

void BM_DsMapRealKeys(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; being
  // static, the keys are built only once.
  static const std::vector<RValue> keys = RealKeys();
  MapAddFindDelete(state, keys);
}

void BM_DsMapStringKeys(benchmark::State& state) {
  static const std::vector<RValue> keys = StringKeys();
  MapAddFindDelete(state, keys);
}

void BM_StdUnorderedMapRealKeys(benchmark::State& state) {
  std::vector<double> keys(kKeys);
  for (int i = 0; i < kKeys; ++i) keys[i] = i * 1.5;
  for (auto _ : state) {
    // No reserve call, so the rehashing on the way to 10^6 entries is part of the time.
    std::unordered_map<double, double> map;
    for (double k : keys) map.emplace(k, 1.0);
    double sum = 0;
    for (double k : keys) sum += map.find(k)->second;
    for (double k : keys) map.erase(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys * 3);
}

void BM_StdUnorderedMapStringKeys(benchmark::State& state) {
  std::vector<std::string> keys(kKeys);
  for (int i = 0; i < kKeys; ++i) keys[i] = "key" + std::to_string(i);
  for (auto _ : state) {
    std::unordered_map<std::string, double> map;
    // The map stores its own std::string, so copying each key's text is timed as well.
    for (const std::string& k : keys) map.emplace(k, 1.0);
    double sum = 0;
    for (const std::string& k : keys) sum += map.find(k)->second;
    for (const std::string& k : keys) map.erase(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys * 3);
}

void BM_DsListAdd(benchmark::State& state) {
  RValue v;
  RValue_MarkEmpty(&v);
  for (auto _ : state) {
    // A new list in every iteration, so its growth from empty is measured, unlike in the refill
    // case.
    CDS_List list;
    for (int i = 0; i < kKeys; ++i) {
      RValue_SetReal(&v, i);
      list.Add(&v);
    }
    benchmark::DoNotOptimize(list.Size());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdVectorAdd(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> list;
    for (int i = 0; i < kKeys; ++i) list.push_back(i);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// Refilling one list: its storage stays, as ds_list_clear leaves it.
void BM_DsListRefill(benchmark::State& state) {
  RValue v;
  RValue_MarkEmpty(&v);
  CDS_List list;
  // This untimed fill grows the storage beforehand. The values don't matter, since the first timed
  // step clears them.
  for (int i = 0; i < kKeys; ++i) list.Add(&v);
  for (auto _ : state) {
    list.Clear();
    for (int i = 0; i < kKeys; ++i) {
      RValue_SetReal(&v, i);
      list.Add(&v);
    }
    benchmark::DoNotOptimize(list.Size());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// A value of the list's size (16 bytes: a number and a kind word), so that
// both sides move as many bytes.
struct Value16 {
  double real;
  uint32_t flags;
  uint32_t kind;
};

void BM_StdVectorRefill(benchmark::State& state) {
  // Constructed at full size so that the capacity is there from the start; clear() keeps it, and
  // push_back then never reallocates.
  std::vector<Value16> list(kKeys);
  for (auto _ : state) {
    list.clear();
    for (int i = 0; i < kKeys; ++i) list.push_back({static_cast<double>(i), 0, 0});
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_DsListFind(benchmark::State& state) {
  CDS_List list;
  RValue v;
  RValue_MarkEmpty(&v);
  for (int i = 0; i < kKeys; ++i) {
    // Each value equals its index, so the value searched for also tells how far the scan has to
    // go.
    RValue_SetReal(&v, i);
    list.Add(&v);
  }
  for (auto _ : state) {
    int64_t found = 0;
    for (int f = 0; f < kListFinds; ++f) {
      // Targets run 0, 7919, 15838 up to 99 * 7919 = 783,981, still below 10^6, so the modulo
      // changes nothing at 100 finds. Together they pass over about 39 million elements per
      // iteration.
      RValue_SetReal(&v, (f * 7919) % kKeys);
      found += list.Find(&v);
    }
    benchmark::DoNotOptimize(found);
  }
  // An item here is one whole search, not one element compared.
  state.SetItemsProcessed(state.iterations() * kListFinds);
}

// The same comparison as the list's: single-precision difference against
// the ds precision.
void BM_StdVectorFind(benchmark::State& state) {
  std::vector<double> list;
  for (int i = 0; i < kKeys; ++i) list.push_back(i);
  for (auto _ : state) {
    int64_t found = 0;
    for (int f = 0; f < kListFinds; ++f) {
      // Whole numbers below 2^24 are exact in single precision, so the conversion cannot make two
      // neighbouring values equal.
      const double wanted = static_cast<float>((f * 7919) % kKeys);
      const auto it = std::find_if(list.begin(), list.end(), [wanted](double x) {
        const float d = static_cast<float>(static_cast<double>(static_cast<float>(x)) - wanted);
        return 1e-08 > static_cast<double>(std::fabs(d));
      });
      // Adds the index of the match; a miss would add the full list size.
      found += it - list.begin();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kListFinds);
}

}  // namespace

// Benchmarks run in the order they are registered, so each ds case is reported directly before its
// standard counterpart.
BENCHMARK(BM_DsMapRealKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMapRealKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMapStringKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMapStringKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsListAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVectorAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsListRefill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVectorRefill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsListFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVectorFind)->Unit(benchmark::kMillisecond);
