#pragma once
// The maker of a card's library or server: the factory a test (or another build) installed,
// else the platform's default (the simulated card). One installed factory per library type.
#include <functional>
#include <memory>
#include <utility>

template <typename Library>
class LibraryFactory {
public:
    using Factory = std::function<std::unique_ptr<Library>()>;

    // An empty factory restores the default.
    static void Install(Factory factory) { Installed() = std::move(factory); }

    template <typename MakeDefault>
    static std::unique_ptr<Library> Create(MakeDefault makeDefault) {
        if (Installed()) return Installed()();
        return makeDefault();
    }

private:
    static Factory& Installed() {
        static Factory factory;
        return factory;
    }
};
