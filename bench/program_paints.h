#pragma once

#include <QtGlobal>

namespace tovanel::bench {

// The program sends its painted pixels to the X server in the requests, not through shared memory
// (see its entry point); a bench that paints its views does the same before the application is made,
// so that it times the paints a user's Tovanel makes. A choice made in the environment stands.
inline void paintAsTheProgramDoes()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace tovanel::bench
