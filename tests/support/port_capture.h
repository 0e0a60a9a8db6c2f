// Collects a software PC's port trace in memory between start and stop.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "machine/machine.h"
#include "tests/support/port_trace.h"

namespace test {

class PortCapture {
public:
    ~PortCapture() { close(); }

    void start(machine::Machine& m) {
        stop();
        machine_ = &m;
        file_ = open_memstream(&text_, &size_);
        m.set_port_trace(file_);
    }
    // The program's port accesses since start; nothing when not started.
    Traffic stop() {
        std::string text = close();
        return parse_port_trace(text);
    }

private:
    std::string close() {
        if (file_ == nullptr) return {};
        machine_->set_port_trace(nullptr);
        std::fclose(file_);
        std::string text(text_, size_);
        std::free(text_);
        file_ = nullptr;
        text_ = nullptr;
        return text;
    }

    machine::Machine* machine_ = nullptr;
    std::FILE* file_ = nullptr;
    char* text_ = nullptr;
    size_t size_ = 0;
};

}  // namespace test
