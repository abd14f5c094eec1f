// Owners for GLib reference-counted objects.
#pragma once

#include <glib-object.h>

#include <utility>

namespace shell::gtk {

// Holds one reference; adopts a reference on construction and drops it on destruction.
template <typename T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    explicit GObjectPtr(T* adopted) : object_(adopted) {}
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    void reset(T* adopted = nullptr) {
        if (object_ != nullptr) g_object_unref(object_);
        object_ = adopted;
    }
    [[nodiscard]] T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

}  // namespace shell::gtk
