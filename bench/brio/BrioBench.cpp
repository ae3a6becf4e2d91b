// Brio (template form) against Protocol Buffers on the same four shapes: a record of 20 mixed
// scalar fields, a list of 10,000 32-bit integers, a map of 1,000 short strings and a 64 KiB
// byte array. Each side encodes into a reused buffer and decodes into a fresh value; signed
// fields of the Protocol Buffers schema are zigzag-coded. After the runs each shape's ratio
// (Brio's time over Protocol Buffers') is printed as "name: ratio (target)".

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Brio/PackUvo.h"
#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BufferReader.h"
#include "Brio/tarn/BufferWriter.h"
#include "shapes.pb.h"

namespace {

using Writer = tarn::BrioOutputStream<tarn::BufferWriter>;
using Reader = tarn::BrioInputStream<tarn::BufferReader>;

// Fields are tagged 0 to 19 in declaration order. readFrom must use the same tag for each field as
// writeTo, or a decoded field takes another field's value.
struct Record : tarn::BrioStructBase {
  int i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0, i6 = 0;
  long long l1 = 0, l2 = 0, l3 = 0, l4 = 0;
  short s1 = 0, s2 = 0;
  char c1 = 0;
  bool b1 = false, b2 = false;
  float f1 = 0, f2 = 0;
  double d1 = 0, d2 = 0;
  unsigned int u1 = 0;
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(i1, 0);
    o.write(i2, 1);
    o.write(i3, 2);
    o.write(i4, 3);
    o.write(i5, 4);
    o.write(i6, 5);
    o.write(l1, 6);
    o.write(l2, 7);
    o.write(l3, 8);
    o.write(l4, 9);
    o.write(s1, 10);
    o.write(s2, 11);
    o.write(c1, 12);
    o.write(b1, 13);
    o.write(b2, 14);
    o.write(f1, 15);
    o.write(f2, 16);
    o.write(d1, 17);
    o.write(d2, 18);
    o.write(u1, 19);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(i1, 0, true);
    i.read(i2, 1, true);
    i.read(i3, 2, true);
    i.read(i4, 3, true);
    i.read(i5, 4, true);
    i.read(i6, 5, true);
    i.read(l1, 6, true);
    i.read(l2, 7, true);
    i.read(l3, 8, true);
    i.read(l4, 9, true);
    i.read(s1, 10, true);
    i.read(s2, 11, true);
    i.read(c1, 12, true);
    i.read(b1, 13, true);
    i.read(b2, 14, true);
    i.read(f1, 15, true);
    i.read(f2, 16, true);
    i.read(d1, 17, true);
    i.read(d2, 18, true);
    i.read(u1, 19, true);
  }
};

// The values mix one-digit, negative and large magnitudes, so the record is neither all small nor
// all zero. l1 is 2^40 = 1099511627776, l3 and u1 exceed the signed 32-bit limit of 2147483647 (u1
// still fits in unsigned int), and d2 sits near the top of the double range.
Record sampleRecord() {
  Record r;
  r.i1 = 7;
  r.i2 = -300;
  r.i3 = 70000;
  r.i4 = 2000000000;
  r.i5 = -1;
  r.i6 = 123456;
  r.l1 = 1LL << 40;
  r.l2 = -5;
  r.l3 = 9000000000LL;
  r.l4 = 42;
  r.s1 = 1234;
  r.s2 = -2;
  r.c1 = 'x';
  r.b1 = true;
  r.b2 = false;
  r.f1 = 1.5f;
  r.f2 = -0.25f;
  r.d1 = 3.14159;
  r.d2 = 1e300;
  r.u1 = 3000000000u;
  return r;
}

// Copies the Brio sample field by field, so the Protocol Buffers side encodes the same values.
brio_bench::Record sampleProto() {
  Record r = sampleRecord();
  brio_bench::Record p;
  p.set_i1(r.i1);
  p.set_i2(r.i2);
  p.set_i3(r.i3);
  p.set_i4(r.i4);
  p.set_i5(r.i5);
  p.set_i6(r.i6);
  p.set_l1(r.l1);
  p.set_l2(r.l2);
  p.set_l3(r.l3);
  p.set_l4(r.l4);
  p.set_s1(r.s1);
  p.set_s2(r.s2);
  p.set_c1(r.c1);
  p.set_b1(r.b1);
  p.set_b2(r.b2);
  p.set_f1(r.f1);
  p.set_f2(r.f2);
  p.set_d1(r.d1);
  p.set_d2(r.d2);
  p.set_u1(r.u1);
  return p;
}

std::vector<int> sampleInts() {
  std::vector<int> v(10000);
  // 2654435761u makes the product unsigned, wrapping modulo 2^32, and the remainder 0 to 199999
  // shifted down by 100000 lands in -100000 to 99999. For i = 1, 2654435761 % 200000 = 35761, so
  // v[1] = -64239, and v[0] = -100000.
  for (int i = 0; i < 10000; ++i) v[i] = (i * 2654435761u) % 200000 - 100000;  // widths 1 to 4 bytes
  return v;
}

std::map<std::string, std::string> sampleStrings() {
  std::map<std::string, std::string> m;
  // std::map keeps keys in text order (key0, key1, key10, ...), and the Protocol Buffers copy
  // walks them in that order. Values run from value-0 to value-6993.
  for (int i = 0; i < 1000; ++i) m["key" + std::to_string(i)] = "value-" + std::to_string(i * 7);
  return m;
}

std::vector<char> sampleBlob() {
  std::vector<char> b(64 * 1024);
  // Only the product's low byte is kept. Since 31 is odd, the pattern repeats every 256 bytes; for
  // example, i = 9 gives 279, stored as 23.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 31);
  return b;
}

// ---- Brio ----

template <typename T>
void brioEncode(benchmark::State& state, const T& value) {
  // One writer serves all iterations. The reset at the top of each pass makes it write from the
  // start, so after the loop its length is that of one encoding.
  Writer out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    out.reset();
    out.write(value, 0);
    benchmark::DoNotOptimize(out.buffer());
    benchmark::ClobberMemory();
  }
  // Every iteration encodes the same value, so the last length stands for each one.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out.length());
}

template <typename T>
void brioDecode(benchmark::State& state, const T& value) {
  Writer out;
  out.write(value, 0);
  // Encoded once before timing, so the loop measures decoding alone, always from this same copy.
  std::vector<char> bytes = out.bytes();
  for (auto _ : state) {
    // A fresh value each time, as the app decodes a reply.
    T back{};
    Reader in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.read(back, 0, true);
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

void BM_Brio_Record_Encode(benchmark::State& s) {
  brioEncode(s, sampleRecord());
}
void BM_Brio_Record_Decode(benchmark::State& s) {
  brioDecode(s, sampleRecord());
}
void BM_Brio_IntList_Encode(benchmark::State& s) {
  brioEncode(s, sampleInts());
}
void BM_Brio_IntList_Decode(benchmark::State& s) {
  brioDecode(s, sampleInts());
}
void BM_Brio_StringMap_Encode(benchmark::State& s) {
  brioEncode(s, sampleStrings());
}
void BM_Brio_StringMap_Decode(benchmark::State& s) {
  brioDecode(s, sampleStrings());
}
void BM_Brio_Blob_Encode(benchmark::State& s) {
  brioEncode(s, sampleBlob());
}
void BM_Brio_Blob_Decode(benchmark::State& s) {
  brioDecode(s, sampleBlob());
}

// PackUvo into a fixed array, as the network service packs its bodies.
void BM_Brio_Record_PackUvo(benchmark::State& state) {
  // No bytes are counted here, and no Protocol Buffers row pairs with this one, so it gets no
  // ratio in the final lines.
  Record r = sampleRecord();
  char buffer[4096];
  for (auto _ : state) {
    benchmark::DoNotOptimize(r);
    // Set to the whole buffer before every call, so each PackUvo call is given the same 4096 bytes
    // of room.
    int32_t length = sizeof buffer;
    benchmark::DoNotOptimize(PackUvo(r, buffer, length));
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
}

// ---- Protocol Buffers ----

template <typename M>
void protoEncode(benchmark::State& state, const M& message) {
  std::string out;
  for (auto _ : state) {
    // Emptying the string each pass makes every pass serialize one message instead of appending to
    // the last.
    out.clear();
    message.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out.size());
}

template <typename M>
void protoDecode(benchmark::State& state, const M& message) {
  // Serialized once before timing, so the loop measures parsing alone.
  std::string bytes = message.SerializeAsString();
  for (auto _ : state) {
    // A fresh message each time, as the app decodes a reply.
    M back;
    back.ParseFromString(bytes);
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

brio_bench::IntList protoInts() {
  brio_bench::IntList l;
  for (int v : sampleInts()) l.add_values(v);
  return l;
}
brio_bench::StringMap protoStrings() {
  brio_bench::StringMap m;
  for (const auto& [k, v] : sampleStrings()) (*m.mutable_entries())[k] = v;
  return m;
}
brio_bench::Blob protoBlob() {
  brio_bench::Blob b;
  std::vector<char> blob = sampleBlob();
  // The bytes field takes a std::string, so the 64 KiB vector is copied into one.
  b.set_data(std::string(blob.begin(), blob.end()));
  return b;
}

void BM_Proto_Record_Encode(benchmark::State& s) {
  protoEncode(s, sampleProto());
}
void BM_Proto_Record_Decode(benchmark::State& s) {
  protoDecode(s, sampleProto());
}
void BM_Proto_IntList_Encode(benchmark::State& s) {
  protoEncode(s, protoInts());
}
void BM_Proto_IntList_Decode(benchmark::State& s) {
  protoDecode(s, protoInts());
}
void BM_Proto_StringMap_Encode(benchmark::State& s) {
  protoEncode(s, protoStrings());
}
void BM_Proto_StringMap_Decode(benchmark::State& s) {
  protoDecode(s, protoStrings());
}
void BM_Proto_Blob_Encode(benchmark::State& s) {
  protoEncode(s, protoBlob());
}
void BM_Proto_Blob_Decode(benchmark::State& s) {
  protoDecode(s, protoBlob());
}

}  // namespace

// Each Brio row is registered next to its Protocol Buffers twin, so the pairs appear together in
// the console output.
BENCHMARK(BM_Brio_Record_Encode);
BENCHMARK(BM_Proto_Record_Encode);
BENCHMARK(BM_Brio_Record_Decode);
BENCHMARK(BM_Proto_Record_Decode);
BENCHMARK(BM_Brio_Record_PackUvo);
BENCHMARK(BM_Brio_IntList_Encode);
BENCHMARK(BM_Proto_IntList_Encode);
BENCHMARK(BM_Brio_IntList_Decode);
BENCHMARK(BM_Proto_IntList_Decode);
BENCHMARK(BM_Brio_StringMap_Encode);
BENCHMARK(BM_Proto_StringMap_Encode);
BENCHMARK(BM_Brio_StringMap_Decode);
BENCHMARK(BM_Proto_StringMap_Decode);
BENCHMARK(BM_Brio_Blob_Encode);
BENCHMARK(BM_Proto_Blob_Encode);
BENCHMARK(BM_Brio_Blob_Decode);
BENCHMARK(BM_Proto_Blob_Decode);

namespace {

// Keeps each benchmark's time per iteration (the mean of its repetitions' rows when there are
// several; the stddev and cv rows are no times) and prints each shape's ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps one time per function name. Errored or zero-iteration runs are dropped, and of the
  // aggregate rows only the mean is kept, overwriting any repetition row stored under the same
  // name.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      // GetAdjustedRealTime gives the per-iteration real time in the run's unit. Every benchmark
      // here keeps the default unit, so the two sides' values divide directly.
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n");
    // Names are rebuilt to match function_name exactly, for example BM_Brio_IntList_Decode. A
    // shape missing either side, or with a non-positive Protocol Buffers time that would divide by
    // zero, prints no line.
    for (const char* shape : {"Record", "IntList", "StringMap", "Blob"}) {
      for (const char* step : {"Encode", "Decode"}) {
        auto brio = times_.find(std::string("BM_Brio_") + shape + "_" + step);
        auto proto = times_.find(std::string("BM_Proto_") + shape + "_" + step);
        if (brio == times_.end() || proto == times_.end() || proto->second <= 0) continue;
        // With Brio at 150 ns and Protocol Buffers at 100 ns, this prints 1.50, above the target
        // of 1.
        std::printf("Brio over Protocol Buffers, %s %s: %.2f (<= 1)\n", shape, step, brio->second / proto->second);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Passing the reporter routes every run through ReportRuns and the ratios through Finalize.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
