#pragma once

#include "capture/signature.h"

#include <QByteArray>

namespace tovanel::testing {

// A 10 by 10 signature for a letter: every letter lights its own row of ten pixels, so two
// different letters differ in 20 pixels and the same letter is alike.
inline Signature letter(char name)
{
    Signature signature { 10, 10, QByteArray(100, '\0') };
    const int row = (name - 'A') % 10;
    for (int x = 0; x < 10; ++x)
        signature.grey[row * 10 + x] = char(255);
    return signature;
}

} // namespace tovanel::testing
