#include "ui/area_picker/screen_services.h"

namespace tovanel {

namespace {

ScreenServices& current()
{
    static ScreenServices services;
    return services;
}

} // namespace

const ScreenServices& ScreenServices::installed()
{
    return current();
}

void ScreenServices::install(ScreenServices services)
{
    current() = std::move(services);
}

} // namespace tovanel
