#pragma once
// The program's main window as the driver reaches it: message boxes,
// posted status texts and the operator's stop, through the callbacks the
// program handed over.

#include <string>

#include "ork714/Ork714Api.h"

namespace Ork714 {

class Owner {
public:
    explicit Owner(const Ork714Owner* callbacks) : m_callbacks(callbacks) {}
    // An OK box with CP1251 text and caption; nothing without callbacks,
    // and nothing once the operator has stopped the reading.
    void MessageBox(const std::string& text, const std::string& caption) const;
    // True once the operator has stopped the reading (asked afresh every
    // time); never without callbacks or without the stop callback.
    bool Stopped() const;
    // Posts a copy of the text, cut to 99 characters, allocated with malloc
    // for this message; the receiver frees it.
    void PostStatusText(const std::string& text) const;

private:
    const Ork714Owner* m_callbacks;
};

}  // namespace Ork714
