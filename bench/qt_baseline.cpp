// Peer baselines from Qt 5 Core: a signal emitted to one directly connected slot, and a QObject
// created and destroyed under a parent.
#include <QObject>

#include <benchmark/benchmark.h>

#include "counting_alloc.h"

class qt_sender : public QObject {
  Q_OBJECT
public:
  void fire() { emit fired(); }
signals:
  void fired();
};

class qt_receiver : public QObject {
  Q_OBJECT
public:
  unsigned count = 0;
public slots:
  void on_fired() { ++count; }
};

namespace {

void qt_emit_direct(benchmark::State& state) {
  qt_sender sender;
  qt_receiver receiver;
  QObject::connect(&sender, &qt_sender::fired, &receiver, &qt_receiver::on_fired, Qt::DirectConnection);
  for (auto _ : state) sender.fire();
  benchmark::DoNotOptimize(receiver.count);
}
BENCHMARK(qt_emit_direct)->MinTime(0.2);

void qt_create_destroy_with_parent(benchmark::State& state) {
  QObject parent;
  const std::size_t before = bench::heap_bytes();
  for (auto _ : state) {
    auto* child = new QObject(&parent);
    benchmark::DoNotOptimize(child);
    delete child;
  }
  state.counters["heap_bytes"] = benchmark::Counter(
      static_cast<double>(bench::heap_bytes() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(qt_create_destroy_with_parent)->MinTime(0.2);

}  // namespace

#include "qt_baseline.moc"
