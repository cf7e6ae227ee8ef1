// The decode result lists' row tables: for a million UART packets and a million I2C rows (every
// packet with a repeated START), building the table over the shared snapshot and making every
// cell's text through it, beside a plain snprintf of the same fields (packet number and field
// texts) into a char buffer in the same run ("x_snprintf": table time / snprintf time).
#include "decode/DecodeChannelConfig.h"
#include "decode/DecodeRowTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace Tessaryn {
namespace {

DecodedField Field(const char* name, std::string hex, std::string bits)
{
    return MakeDecodedField(std::move(hex), std::move(bits), name, "");
}

std::string Hex(unsigned v)
{
    char t[4];
    std::snprintf(t, sizeof t, "%02X", v & 0xFF);
    return t;
}

std::string Bits(unsigned v)
{
    std::string b(8, '0');
    for (int i = 0; i < 8; ++i)
        if (v >> (7 - i) & 1)
            b[std::size_t(i)] = '1';
    return b;
}

const DecodeResultsSnapshot& UartPackets()
{
    static const DecodeResultsSnapshot snapshot = [] {
        DecodeResults r;
        for (int i = 0; i < 1000000; ++i) {
            const unsigned byte = unsigned(i * 37);
            r[0].Add(i, {Field("Start Bits", "0", "0"), Field("Data bytes", Hex(byte), Bits(byte)),
                         Field("Stop Bits", "1", "1"), Field("Start Time", "1.25ms", "1.25ms"),
                         Field("End Time", "1.34ms", "1.34ms")});
        }
        return std::make_shared<const DecodeResults>(std::move(r));
    }();
    return snapshot;
}

// Half a million packets, each a write of a register address and a read after a repeated START.
const DecodeResultsSnapshot& I2cPackets()
{
    static const DecodeResultsSnapshot snapshot = [] {
        DecodeResults r;
        for (int i = 0; i < 500000; ++i) {
            const unsigned byte = unsigned(i * 11);
            r[0].Add(i, {Field("S", "S", "S"), Field("addr", "48", "1001000"), Field("r/w", "W", "0"),
                         Field("ack", "0", "0"), Field("[data][ack]", "[00][0]", "[00000000][0]"),
                         Field("S", "Sr", "Sr"), Field("addr", "48", "1001000"), Field("r/w", "R", "1"),
                         Field("ack", "0", "0"), Field("[data][ack]", "[" + Hex(byte) + "][1]", "[" + Bits(byte) + "][1]"),
                         Field("P", "P", "P"), Field("Start Time", "12000ns", "12000ns"),
                         Field("End Time", "64000ns", "64000ns")});
        }
        return std::make_shared<const DecodeResults>(std::move(r));
    }();
    return snapshot;
}

// The anchor: every field's text and the packet number of every packet written with snprintf.
double SnprintfSeconds(const DecodedPackets& packets)
{
    const auto start = std::chrono::steady_clock::now();
    char buffer[256];
    std::size_t total = 0;
    for (const auto& [number, fields] : packets) {
        total += std::size_t(std::snprintf(buffer, sizeof buffer, "%d", number));
        for (const DecodedFieldView f : fields)
            total += std::size_t(std::snprintf(buffer, sizeof buffer, "%.*s", int(f.hexText.size()), f.hexText.data()));
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RowTableBench(benchmark::State& state, const DecodeResultsSnapshot& snapshot, int protocol)
{
    double anchor = 0.0;
    int anchorRuns = 0;
    double ours = 0.0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        anchor += SnprintfSeconds((*snapshot)[0]);
        ++anchorRuns;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        DecodeRowTable table(snapshot, 0, protocol, kDisplayHex);
        std::size_t total = 0;
        rows = table.RowCount();
        const int columns = table.ColumnCount();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                total += table.CellText(r, c).size();
        benchmark::DoNotOptimize(total);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["rows"] = rows;
    state.counters["snprintf_s"] = anchor / anchorRuns;
    state.counters["x_snprintf"] = anchor > 0 ? ours / anchor : 0.0;
}

void BM_RowTable_Uart1M(benchmark::State& state) { RowTableBench(state, UartPackets(), SERIAL_PROTOCOL_UART); }
void BM_RowTable_I2c1MRows(benchmark::State& state) { RowTableBench(state, I2cPackets(), SERIAL_PROTOCOL_I2C); }

BENCHMARK(BM_RowTable_Uart1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RowTable_I2c1MRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace Tessaryn
