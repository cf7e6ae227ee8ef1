#pragma once

#include "tcpclient/Connection.h"

#include <map>
#include <memory>
#include <mutex>

namespace wirelet {

// The live connections under small positive ids. A caller that looks a connection up holds it
// until its call returns, so a connection removed meanwhile is destroyed only after that call.
class ConnectionRegistry {
public:
    static ConnectionRegistry& Instance();

    // A new id (> 0) for the connection.
    int Add(std::shared_ptr<Connection> connection);
    std::shared_ptr<Connection> Find(int id);
    // Removes and returns the connection; null for an unknown id.
    std::shared_ptr<Connection> Remove(int id);

private:
    std::mutex m_mutex;
    std::map<int, std::shared_ptr<Connection>> m_connections;
    int m_nextId = 1;
};

}  // namespace wirelet
