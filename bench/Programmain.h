// The main function of the benchmarks that run the board window: a Qt application on the offscreen
// platform (unless one is named) with the full program's services installed.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "apps/Startup.h"

#define QUILLORY_PROGRAM_BENCHMARK_MAIN()                                                                    \
  int main(int argc, char** argv) {                                                                        \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");          \
    QApplication app(argc, argv);                                                                          \
    const auto services = quillory::InstallServices();                                                     \
    benchmark::Initialize(&argc, argv);                                                                    \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                                      \
    benchmark::RunSpecifiedBenchmarks();                                                                   \
    benchmark::Shutdown();                                                                                 \
    return 0;                                                                                              \
  }
