// ProgressSink: how a conversion run reports its progress to its caller.
//
// The unit is seconds of music. The run calls setTotal once with twice the
// running time (every second passes through both passes), update whenever a
// new second of music is reached in either pass (second-pass values
// continue after the first pass's; a run that does both passes frame by
// frame reports each second's two values in turn, 2s - 1 and 2s), and done
// once at the end. The base class does nothing, so a caller overrides only
// what it shows. A sink may be called on whatever thread runs the
// conversion.
#pragma once

namespace resonote {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setTotal(int /*total*/) {}
    virtual void update(int /*value*/) {}
    virtual void done() {}
    // Asked after every update: true stops the run, which then ends with
    // Error::kCancelled and leaves no output file.
    virtual bool cancelled() const { return false; }
};

}  // namespace resonote
