#pragma once

#include <cstdio>

// The machine's load average over the last minute, printed beside a benchmark's figures (Linux
// /proc; -1 elsewhere).
namespace BenchMachineLoad {

inline double loadAverage()
{
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

}  // namespace BenchMachineLoad
