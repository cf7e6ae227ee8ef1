#pragma once
// Process-local named objects: opening a name that someone still holds gives the same object;
// the object lives while anyone holds it.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Tessaryn::Platform {

template <typename T>
class NamedObjects {
public:
    // The object of this name, made by `create` when no one holds one. An empty name always
    // makes a new, unnamed object.
    template <typename Create>
    std::shared_ptr<T> Open(const std::string& name, Create&& create)
    {
        if (name.empty()) {
            return create();
        }
        std::lock_guard lock(m_mutex);
        auto& slot = m_objects[name];
        if (auto existing = slot.lock()) {
            return existing;
        }
        std::shared_ptr<T> created = create();
        slot = created;
        return created;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::weak_ptr<T>> m_objects;
};

} // namespace Tessaryn::Platform
