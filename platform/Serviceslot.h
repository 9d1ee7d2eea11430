// The slot through which a lower subsystem calls a higher one (DESIGN.md, "Calls between subsystems").
#pragma once

namespace quillory::platform {

// Holds the installed implementation of one service interface. Until something is installed, and after
// Install(nullptr), it holds a `Null` object that does the least its callers need.
template <class Interface, class Null>
class ServiceSlot {
 public:
  // The implementation in force; never null.
  static Interface& Get() { return *Current(); }

  // Makes `impl` the implementation (nullptr restores the null one); returns what was installed before
  // (nullptr when that was the null one). The caller keeps ownership of `impl`.
  static Interface* Install(Interface* impl) {
    Interface* previous = Current();
    Current() = impl ? impl : NullImpl();
    return previous == NullImpl() ? nullptr : previous;
  }

 private:
  static Interface* NullImpl() {
    static Null null;
    return &null;
  }
  static Interface*& Current() {
    static Interface* current = NullImpl();
    return current;
  }
};

// Installs an implementation for the life of this object and puts the previous one back (tests).
template <class Slot, class Interface>
class ScopedService {
 public:
  explicit ScopedService(Interface* impl) : previous_(Slot::Install(impl)) {}
  ~ScopedService() { Slot::Install(previous_); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Interface* previous_;
};

}  // namespace quillory::platform
