#pragma once

namespace tovanel {

class AppModel;

// The outlines drawn around the areas of behaviors whose showArea is on. Not drawn yet: sync()
// keeps its place in the flows that will call it.
class AreaOutlines {
public:
    explicit AreaOutlines(AppModel* model)
        : model_(model)
    {
    }
    // Brings the outlines in line with the behaviors' showArea switches.
    void sync() { }

private:
    AppModel* model_ = nullptr;
};

} // namespace tovanel
