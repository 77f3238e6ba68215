// ProgressSink: how a conversion run reports its progress to its caller.
//
// The unit is seconds of music. The run calls setTotal once with twice the
// running time (every second passes through both passes), update whenever a
// new second of music is reached in either pass (second-pass values
// continue after the first pass's), and done once at the end. The base class
// does nothing, so a caller overrides only what it shows.
#pragma once

namespace resonote {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setTotal(int /*total*/) {}
    virtual void update(int /*value*/) {}
    virtual void done() {}
};

}  // namespace resonote
