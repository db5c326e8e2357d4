#pragma once
// A call of the microscope library as the program makes it: an error the library raises
// reaches the caller's handler as the program's error, with the library's number and text.
#include "AppError.h"
#include "Oculith.h"
#include <utility>

template <class Fn>
decltype(auto) OculithCall(Fn&& fn) {
    try {
        return std::forward<Fn>(fn)();
    } catch (const OculithError& e) {
        throw AppError(e.Number, QStringLiteral("Oculith"), e.Text());
    }
}
