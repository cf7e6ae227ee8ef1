#pragma once
// A stand-in update service for the update tests and the screenshot tour: a small HTTP/1.1
// server on 127.0.0.1 (port 0), scriptable per path: status, body, a delay before the answer,
// a connection closed after N body bytes, a lying Content-Length, and a count of hits. Serves
// one connection at a time on its own thread; the destructor ends any wait and joins it. With
// it, the offer document its queries answer with and the versions of an installed program.
#include "core/Sha256.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tessaryn::Update::Testing {

struct HttpReply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
    long closeAfter = -1;       // close the connection after this many body bytes (-1: never)
    long contentLength = -1;    // announced length (-1: the body's)
    bool holdUntilStopped = false;  // never answer (until the server stops)
    long holdAfter = -1;        // send this many body bytes, then nothing more until the server stops
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 8);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackHttpServer()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
        ::close(listener_);
    }

    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Replies for the path, used in order; the last one repeats.
    void Script(const std::string& path, std::deque<HttpReply> replies)
    {
        std::lock_guard lock(mutex_);
        scripts_[path] = std::move(replies);
    }
    void Set(const std::string& path, HttpReply reply) { Script(path, {std::move(reply)}); }
    int Hits(const std::string& path) const
    {
        std::lock_guard lock(mutex_);
        auto it = hits_.find(path);
        return it == hits_.end() ? 0 : it->second;
    }
    // Waits (bounded) until the path was asked for count times.
    bool WaitForHits(const std::string& path, int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return hits_[path] >= count; });
    }
    std::string LastTarget() const
    {
        std::lock_guard lock(mutex_);
        return lastTarget_;
    }

private:
    bool Stopped()
    {
        std::lock_guard lock(mutex_);
        return stop_;
    }

    void Run()
    {
        while (!Stopped()) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                continue;
            Serve(fd);
            ::close(fd);
        }
    }

    void Serve(int fd)
    {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                if (Stopped())
                    return;
                continue;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            request.append(buf, std::size_t(n));
        }
        const auto sp1 = request.find(' ');
        const auto sp2 = request.find(' ', sp1 + 1);
        const std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string path = target.substr(0, target.find('?'));
        HttpReply reply;
        {
            std::unique_lock lock(mutex_);
            lastTarget_ = target;
            ++hits_[path];
            changed_.notify_all();
            auto it = scripts_.find(path);
            if (it == scripts_.end() || it->second.empty()) {
                reply.status = 404;
            } else {
                reply = it->second.front();
                if (it->second.size() > 1)
                    it->second.pop_front();
            }
            if (reply.holdUntilStopped)
                changed_.wait(lock, [&] { return stop_; });
            else if (reply.delay.count() > 0)
                changed_.wait_for(lock, reply.delay, [&] { return stop_; });
            if (stop_)
                return;
        }
        const long length = reply.contentLength >= 0 ? reply.contentLength : long(reply.body.size());
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + (reply.status == 200 ? " OK" : " Error") +
                           "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
        std::string body = reply.body;
        if (reply.closeAfter >= 0 && std::size_t(reply.closeAfter) < body.size())
            body.resize(std::size_t(reply.closeAfter));
        if (reply.holdAfter >= 0 && std::size_t(reply.holdAfter) < body.size())
            body.resize(std::size_t(reply.holdAfter));
        SendAll(fd, head);
        SendAll(fd, body);
        if (reply.holdAfter >= 0) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_; });
        }
    }

    static void SendAll(int fd, const std::string& data)
    {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += std::size_t(n);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::map<std::string, std::deque<HttpReply>> scripts_;
    std::map<std::string, int> hits_;
    std::string lastTarget_;
    std::thread thread_;
};

// cfg.ini of a program with software V1.9, scope firmware V1.0 on hardware 00001023 (the
// simulator's) and USB controller firmware U1.00.
inline constexpr const char* kInstalledVersions =
    "[SofeWare]\nserialSwNo=SW1\nsoftVersion=V1.9\n"
    "[FireWare]\nserialHwNo=HW1\nFwVersion=V1.0\nNewData=00001023\nBaseVersion=V0.9\n"
    "[USBFireWare]\nUSBserialNo=USB1\nUSBVersion=U1.00\n";

struct OfferSpec {
    int type;
    std::string name, version, url, content;
    std::string sha256 = {};  // default: the content's
    long size = -1;           // default: the content's
};

inline std::string OfferXml(const std::vector<OfferSpec>& offers)
{
    std::string xml = "<updates>";
    for (const auto& o : offers) {
        xml += "<item type=\"" + std::to_string(o.type) + "\" name=\"" + o.name + "\" version=\"" + o.version +
               "\"><file url=\"" + o.url + "\" sha256=\"" + (o.sha256.empty() ? Sha256Hex(o.content) : o.sha256) +
               "\" size=\"" + std::to_string(o.size < 0 ? long(o.content.size()) : o.size) + "\"/></item>";
    }
    return xml + "</updates>";
}

// Serves the three files as "/p.zip", "/s.bin" and "/u.iic" and answers the three queries of a
// check (software, scope firmware, USB controller firmware) with one offer each: V1.10 of the
// program and of the scope firmware, U1.01 of the controller's.
inline void ServeThreeOffers(LoopbackHttpServer& server, const std::string& package, const std::string& scope,
                             const std::string& usb)
{
    server.Set("/p.zip", HttpReply{200, package});
    server.Set("/s.bin", HttpReply{200, scope});
    server.Set("/u.iic", HttpReply{200, usb});
    server.Script("/query", {HttpReply{200, OfferXml({{2, "Tessaryn_V1_10", "V1.10", server.Url("/p.zip"), package}})},
                             HttpReply{200, OfferXml({{0, "Scope_V1_10", "V1.10", server.Url("/s.bin"), scope}})},
                             HttpReply{200, OfferXml({{0, "Usb_U1_01", "U1.01", server.Url("/u.iic"), usb}})}});
}

}  // namespace Tessaryn::Update::Testing
