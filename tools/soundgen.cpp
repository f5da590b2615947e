// soundgen: synthesises the game's sound clips and writes them as WAV files.
//   soundgen DIR    writes DIR/horn.wav, DIR/crash.wav, ... (16-bit mono, 22050 Hz)
// The output is committed under content/sounds/; a test checks that it still matches.
// Everything is deterministic: a fixed-seed generator, no clocks, no threads.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed) : s(seed) {}
  double next() {  // -1..1, xorshift32
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<double>(s) / 2147483647.5 - 1.0;
  }
};

Buffer silence(double seconds) {
  return Buffer(static_cast<size_t>(seconds * kRate), 0.0);
}
double timeOf(size_t i) {
  return static_cast<double>(i) / kRate;
}

// Attack, then exponential decay with the given time constant.
double pluck(double t, double attack, double decay) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// Soft start and end, so clips never click.
void fadeEdges(Buffer& b, double in, double out) {
  size_t ni = static_cast<size_t>(in * kRate), no = static_cast<size_t>(out * kRate);
  for (size_t i = 0; i < ni && i < b.size(); ++i) b[i] *= static_cast<double>(i) / ni;
  for (size_t i = 0; i < no && i < b.size(); ++i)
    b[b.size() - 1 - i] *= static_cast<double>(i) / no;
}

// Bell-like note: a few partials, each decaying faster the higher it is.
void bell(Buffer& b, double at, double freq, double amp, double decay) {
  const double partials[][2] = {{1, 1}, {2, 0.35}, {3, 0.12}, {4.2, 0.06}};
  size_t start = static_cast<size_t>(at * kRate);
  for (size_t i = start; i < b.size(); ++i) {
    double t = timeOf(i - start);
    double v = 0;
    for (auto& p : partials)
      v += p[1] * std::sin(2 * kPi * freq * p[0] * t) * pluck(t, 0.004, decay / p[0]);
    b[i] += amp * v;
  }
}

// One-pole low-pass, run over the buffer twice so that a looping clip's filter state wraps.
void lowpass(Buffer& b, double cutoff, bool circular) {
  double a = 1 - std::exp(-2 * kPi * cutoff / kRate);
  double y = 0;
  int passes = circular ? 2 : 1;
  Buffer out(b.size());
  for (int p = 0; p < passes; ++p)
    for (size_t i = 0; i < b.size(); ++i) {
      y += a * (b[i] - y);
      out[i] = y;
    }
  b = out;
}

Buffer noise(double seconds, uint32_t seed) {
  Buffer b = silence(seconds);
  Noise n(seed);
  for (double& v : b) v = n.next();
  return b;
}

double note(int semitonesFromA4) {
  return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// A loop's frequencies are whole cycles over its length, so its end meets its start.
double loopFreq(double f, double length) {
  return std::round(f * length) / length;
}

void normalise(Buffer& b, double peak) {
  double m = 0;
  for (double v : b) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (double& v : b) v *= peak / m;
}

// ---- the clips ---------------------------------------------------------------------------

Buffer horn() {
  Buffer b = silence(0.7);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = timeOf(i);
    double v = 0;
    for (double f : {349.0, 440.0})  // two reeds a major third apart
      for (int h = 1; h <= 7; h += 2) v += std::sin(2 * kPi * f * h * t) / h;
    b[i] = std::tanh(1.6 * v);
  }
  lowpass(b, 2200, false);
  fadeEdges(b, 0.02, 0.08);
  normalise(b, 0.8);
  return b;
}

Buffer crash() {
  Buffer b = noise(1.3, 0xC4A5u);
  lowpass(b, 3000, false);
  for (size_t i = 0; i < b.size(); ++i) b[i] *= pluck(timeOf(i), 0.002, 0.18);
  for (size_t i = 0; i < b.size(); ++i) {  // the thump of the body and a few metal clanks
    double t = timeOf(i);
    b[i] += 1.2 * std::sin(2 * kPi * (70 - 30 * t) * t) * pluck(t, 0.003, 0.15);
    for (double f : {523.0, 811.0, 1297.0, 1733.0})
      b[i] += 0.12 * std::sin(2 * kPi * f * t) * pluck(t - 0.05, 0.002, 0.35);
  }
  Buffer rattle = noise(1.3, 0x7A17u);  // a late rattle of loose parts
  for (size_t i = 0; i < b.size(); ++i) {
    double t = timeOf(i);
    double gate = std::sin(2 * kPi * 23 * t) > 0.6 ? 1 : 0;
    b[i] += 0.25 * rattle[i] * gate * pluck(t - 0.25, 0.01, 0.25);
  }
  fadeEdges(b, 0.001, 0.1);
  normalise(b, 0.9);
  return b;
}

// A hollow plastic knock: a cone or barrier struck. Two short resonances of the shell over a
// click of noise.
Buffer knock() {
  Buffer b = noise(0.32, 0x0C0Eu);
  lowpass(b, 1800, false);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = timeOf(i);
    b[i] = 0.5 * b[i] * pluck(t, 0.001, 0.012) +
           std::sin(2 * kPi * 310 * t) * pluck(t, 0.001, 0.05) +
           0.55 * std::sin(2 * kPi * 620 * t + 0.7) * pluck(t, 0.001, 0.03) +
           0.35 * std::sin(2 * kPi * (160 - 60 * t) * t) * pluck(t, 0.002, 0.08);
  }
  fadeEdges(b, 0.0005, 0.05);
  normalise(b, 0.85);
  return b;
}

// A dull thud of the bus against something solid; played louder the harder the hit.
Buffer bump() {
  Buffer b = noise(0.5, 0xB0B0u);
  lowpass(b, 600, false);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = timeOf(i);
    b[i] = 0.6 * b[i] * pluck(t, 0.002, 0.05) +
           std::sin(2 * kPi * (85 - 40 * t) * t) * pluck(t, 0.004, 0.11) +
           0.3 * std::sin(2 * kPi * 190 * t) * pluck(t, 0.002, 0.04);
  }
  fadeEdges(b, 0.001, 0.08);
  normalise(b, 0.9);
  return b;
}

Buffer chime(const std::vector<int>& notes, double spacing, double length) {
  Buffer b = silence(length);
  for (size_t k = 0; k < notes.size(); ++k) bell(b, k * spacing, note(notes[k]), 1.0, 0.45);
  fadeEdges(b, 0.001, 0.1);
  normalise(b, 0.75);
  return b;
}

Buffer complete() {
  Buffer b = silence(2.2);
  const int run[] = {3, 7, 10, 15};  // C5 E5 G5 C6
  for (int k = 0; k < 4; ++k) bell(b, 0.14 * k, note(run[k]), 1.0, 0.5);
  for (int n : {3, 7, 10, 15}) bell(b, 0.7, note(n), 0.6, 0.9);  // the closing chord
  fadeEdges(b, 0.001, 0.2);
  normalise(b, 0.8);
  return b;
}

Buffer fail() {
  Buffer b = silence(1.7);
  const int steps[] = {-2, -3, -4};  // G4, F#4, F4: each step sags
  for (int k = 0; k < 3; ++k) {
    double at = 0.3 * k, len = k == 2 ? 1.0 : 0.28;
    double phase = 0;
    for (size_t i = static_cast<size_t>(at * kRate); i < b.size(); ++i) {
      double t = timeOf(i) - at;
      if (t > len) break;
      double f = note(steps[k]) * (k == 2 ? 1 - 0.04 * t + 0.01 * std::sin(2 * kPi * 6 * t) : 1);
      phase += f / kRate;
      double saw = 2 * (phase - std::floor(phase)) - 1;
      double env = std::min(1.0, t / 0.01) * std::min(1.0, (len - t) / 0.05);
      b[i] += saw * env;
    }
  }
  lowpass(b, 1400, false);
  fadeEdges(b, 0.001, 0.1);
  normalise(b, 0.75);
  return b;
}

Buffer announce() {
  Buffer b = silence(2.4);
  const int tones[] = {-2, -5, -9};  // G4, E4, C4: the station's three-tone call
  for (int k = 0; k < 3; ++k) bell(b, 0.5 * k, note(tones[k]), 1.0, 0.8);
  fadeEdges(b, 0.001, 0.3);
  normalise(b, 0.7);
  return b;
}

// The bus's diesel at its base speed of 900 rpm: six cylinders, so 45 firings a second, and
// every frequency in it a whole number of cycles over the loop. Played at pitch p, it sounds
// as the engine at 900 p rpm.
constexpr double kEngineBaseRpm = 900;

Buffer engine() {
  const double len = 2.0;
  Buffer b = silence(len);
  const double firing = kEngineBaseRpm / 60 * 3;  // six cylinders fire every two turns
  const double turn = kEngineBaseRpm / 60;        // the crank: unevenness between cylinders
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = timeOf(i);
    phase = firing * t;
    double inCycle = phase - std::floor(phase);
    // Each firing a knock that dies away before the next.
    double knock = std::exp(-inCycle * 6) - 0.17;
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(2 * kPi * firing * h * t + h * 0.9) / (h * 1.4);
    double lope = 0.85 + 0.15 * std::sin(2 * kPi * turn * t);
    b[i] = (0.8 * v + 1.2 * knock) * lope;
  }
  Buffer rumble = noise(len, 0xE9u);
  lowpass(rumble, 220, true);
  for (size_t i = 0; i < b.size(); ++i) b[i] += 3.0 * rumble[i];
  lowpass(b, 1800, true);
  normalise(b, 0.6);
  return b;
}

// Tyres rolling on tarmac: a soft roar with the hum of the tread, a seamless 3 s loop, heard at
// about 10 m/s (its pitch follows the road speed).
Buffer tyres() {
  const double len = 3.0;
  Buffer roar = noise(len, 0x7123u);
  lowpass(roar, 700, true);
  Buffer hiss = noise(len, 0x515Eu);
  lowpass(hiss, 4000, true);
  Buffer b = silence(len);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = timeOf(i);
    double tread = std::sin(2 * kPi * loopFreq(95, len) * t) * 0.5 +
                   std::sin(2 * kPi * loopFreq(190, len) * t + 0.4) * 0.2;
    b[i] = 3.0 * roar[i] + 0.35 * (hiss[i] - roar[i]) + 0.04 * tread;
  }
  normalise(b, 0.5);
  return b;
}

// Tyres on grass and dirt: a low rumble with the crunch of grit and stones, a 3 s loop.
Buffer gravel() {
  const double len = 3.0;
  Buffer rumble = noise(len, 0x6A7Eu);
  lowpass(rumble, 300, true);
  Buffer b = silence(len);
  for (size_t i = 0; i < b.size(); ++i) b[i] = 4.0 * rumble[i];
  Noise pick(0x9E11u);
  const size_t clicks = static_cast<size_t>(len * 140);
  for (size_t k = 0; k < clicks; ++k) {
    size_t at = static_cast<size_t>((pick.next() * 0.5 + 0.5) * (b.size() - 1));
    double amp = 0.25 + 0.25 * pick.next();
    double freq = 1800 + 900 * pick.next();
    for (size_t j = 0; j < 200; ++j) {  // wraps: the loop has no seam
      double t = timeOf(j);
      b[(at + j) % b.size()] += amp * std::sin(2 * kPi * freq * t) * std::exp(-t / 0.0015);
    }
  }
  normalise(b, 0.5);
  return b;
}

// The guidance tick: a short, soft knock that can repeat quickly without blurring.
Buffer tick() {
  Buffer b = silence(0.09);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = timeOf(i);
    b[i] = std::sin(2 * kPi * 1600 * t) * pluck(t, 0.001, 0.012) +
           0.4 * std::sin(2 * kPi * 2700 * t) * pluck(t, 0.0005, 0.006);
  }
  fadeEdges(b, 0.0005, 0.02);
  normalise(b, 0.6);
  return b;
}

Buffer offroad() {
  const double len = 6.0;
  Buffer wind = noise(len, 0x0FF5u);
  lowpass(wind, 400, true);
  Buffer b = silence(len);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = timeOf(i);
    double gust = 0.6 + 0.4 * std::sin(2 * kPi * loopFreq(0.33, len) * t) *
                            std::sin(2 * kPi * loopFreq(0.5, len) * t + 1);
    b[i] = 2.5 * wind[i] * gust;
  }
  Buffer gravel = noise(len, 0x6AEDu);  // tyres on loose ground
  lowpass(gravel, 2500, true);
  for (size_t i = 0; i < b.size(); ++i) b[i] += 0.15 * gravel[i];
  const double chirps[][2] = {{0.8, 2900}, {0.95, 3300}, {3.1, 2500}, {3.22, 2700}, {4.6, 3100}};
  for (auto& c : chirps) {  // a few birds
    for (size_t i = static_cast<size_t>(c[0] * kRate); i < b.size(); ++i) {
      double t = timeOf(i) - c[0];
      if (t > 0.12) break;
      double f = c[1] * (1 + 0.3 * t / 0.12);
      b[i] += 0.12 * std::sin(2 * kPi * f * t) * std::sin(kPi * t / 0.12);
    }
  }
  normalise(b, 0.5);
  return b;
}

Buffer city() {
  const double len = 6.0;
  Buffer traffic = noise(len, 0xC17Bu);
  lowpass(traffic, 250, true);
  Buffer hiss = noise(len, 0x5155u);
  lowpass(hiss, 1800, true);
  Buffer b = silence(len);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = timeOf(i);
    double pass = 0.7 + 0.3 * std::sin(2 * kPi * loopFreq(0.17, len) * t);  // cars passing by
    b[i] = 3.0 * traffic[i] * pass + 0.2 * hiss[i] * (1.2 - pass) +
           0.05 * std::sin(2 * kPi * loopFreq(100, len) * t);  // mains hum of the street
  }
  for (double at : {2.0, 2.25}) {  // a distant horn
    for (size_t i = static_cast<size_t>(at * kRate); i < b.size(); ++i) {
      double t = timeOf(i) - at;
      if (t > 0.18) break;
      double v = std::sin(2 * kPi * 415 * t) + 0.5 * std::sin(2 * kPi * 523 * t);
      b[i] += 0.08 * v * std::sin(kPi * t / 0.18);
    }
  }
  normalise(b, 0.5);
  return b;
}

// ---- output ------------------------------------------------------------------------------

void put16(std::FILE* f, uint16_t v) {
  std::fputc(v & 0xFF, f);
  std::fputc(v >> 8, f);
}
void put32(std::FILE* f, uint32_t v) {
  put16(f, v & 0xFFFF);
  put16(f, v >> 16);
}

bool writeWav(const std::string& path, const Buffer& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint32_t bytes = static_cast<uint32_t>(b.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  put32(f, 36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(f, 16);
  put16(f, 1);  // PCM
  put16(f, 1);  // mono
  put32(f, kRate);
  put32(f, kRate * 2);
  put16(f, 2);
  put16(f, 16);
  std::fwrite("data", 1, 4, f);
  put32(f, bytes);
  for (double v : b) {
    long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767);
    put16(f, static_cast<uint16_t>(static_cast<int16_t>(s)));
  }
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soundgen DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  const std::pair<const char*, std::function<Buffer()>> clips[] = {
      {"horn", horn},
      {"crash", crash},
      {"pickup",
       [] {
         return chime({7, 12}, 0.16, 1.0);
       }},  // E5 then A5: someone got on
      {"drop",
       [] {
         return chime({12, 7}, 0.16, 1.0);
       }},  // A5 then E5: someone got off
      {"complete", complete},
      {"fail", fail},
      {"announce", announce},
      {"engine", engine},
      {"tyres", tyres},
      {"gravel", gravel},
      {"tick", tick},
      {"offroad", offroad},
      {"city", city},
      {"knock", knock},
      {"bump", bump},
  };
  for (auto& [name, make] : clips) {
    std::string path = dir + "/" + name + ".wav";
    if (!writeWav(path, make())) {
      std::fprintf(stderr, "soundgen: could not write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
