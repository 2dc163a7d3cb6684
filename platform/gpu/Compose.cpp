// This file implements the composition programs' CPU routines: the strip
// program turns vertex ids into the corners of a full-screen quad, the gamma
// program rasterises the strip into render target 0, sampling the picture
// (slot 0) and mapping each colour channel through the gamma line (slot 1).
#include "platform/gpu/Compose.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gpu/Contract.h"
#include "platform/gpu/Format.h"
#include "platform/gpu/Gpu.h"

namespace platform::gpu {

namespace {

struct StripVertex {
  float x, y; // clip space, w = 1
  float u, v;
};

// What the strip program produced for the draw it ran for; the gamma
// program of the same draw reads it on the same thread.
struct StripOutput {
  const Context* context = nullptr;
  uint64_t draw = 0;
  std::vector<StripVertex> vertices;
};
thread_local StripOutput t_strip;

struct Rgba {
  float c[4];
};

Rgba DecodeTexel(Format format, const uint8_t* t) {
  const float k = 1.0f / 255.0f;
  switch (format) {
  case Format::B8G8R8A8Unorm:
    return {{t[2] * k, t[1] * k, t[0] * k, t[3] * k}};
  case Format::B8G8R8X8Unorm:
    return {{t[2] * k, t[1] * k, t[0] * k, 1.0f}};
  case Format::R8G8B8A8Unorm:
    return {{t[0] * k, t[1] * k, t[2] * k, t[3] * k}};
  default:
    ContractStop("composition reads only 8-bit four-channel textures, not %s", GetFormatInfo(format).name);
  }
}

// One mip of a texture as the routine samples it.
struct Image {
  Format format = Format::Unknown;
  const uint8_t* bytes = nullptr;
  uint32_t width = 0, height = 0, rowPitch = 0, texelBytes = 0;

  // An unbound slot reads as zero, as on a real device.
  Rgba At(int64_t x, int64_t y) const {
    if (!bytes) return {{0, 0, 0, 0}};
    return DecodeTexel(format, bytes + static_cast<size_t>(y) * rowPitch + static_cast<size_t>(x) * texelBytes);
  }
};

Image ImageOf(const ShaderResourceView* view) {
  Image image;
  if (!view) return image;
  Resource* resource = view->GetResource();
  const uint32_t mip = view->GetDesc().mostDetailedMip;
  const SubresourceLayout& layout = resource->GetLayout(mip);
  image.format = view->GetDesc().format;
  image.bytes = resource->GetBytes(mip);
  image.width = layout.width;
  image.height = layout.height;
  image.rowPitch = layout.rowPitch;
  image.texelBytes = GetFormatInfo(image.format).bytes;
  return image;
}

int64_t Address(int64_t i, uint32_t size, AddressMode mode) {
  const int64_t n = size;
  if (mode == AddressMode::Wrap) return ((i % n) + n) % n;
  return std::clamp<int64_t>(i, 0, n - 1);
}

// Samples at normalised coordinates with the sampler's filter and address
// modes; no sampler means the device default (linear, clamp).
Rgba Sample(const Image& image, const SamplerState* sampler, float u, float v) {
  const Filter filter = sampler ? sampler->GetDesc().filter : Filter::MinMagMipLinear;
  const AddressMode au = sampler ? sampler->GetDesc().addressU : AddressMode::Clamp;
  const AddressMode av = sampler ? sampler->GetDesc().addressV : AddressMode::Clamp;
  if (!image.bytes) return image.At(0, 0);
  const float x = u * static_cast<float>(image.width);
  const float y = v * static_cast<float>(image.height);
  if (filter == Filter::MinMagMipPoint)
    return image.At(Address(static_cast<int64_t>(std::floor(x)), image.width, au),
                    Address(static_cast<int64_t>(std::floor(y)), image.height, av));
  const float fx = x - 0.5f, fy = y - 0.5f;
  const float x0 = std::floor(fx), y0 = std::floor(fy);
  const float wx = fx - x0, wy = fy - y0;
  const int64_t ix = static_cast<int64_t>(x0), iy = static_cast<int64_t>(y0);
  const Rgba a = image.At(Address(ix, image.width, au), Address(iy, image.height, av));
  const Rgba b = image.At(Address(ix + 1, image.width, au), Address(iy, image.height, av));
  const Rgba c = image.At(Address(ix, image.width, au), Address(iy + 1, image.height, av));
  const Rgba d = image.At(Address(ix + 1, image.width, au), Address(iy + 1, image.height, av));
  Rgba out;
  for (int i = 0; i < 4; ++i)
    out.c[i] = (a.c[i] * (1 - wx) + b.c[i] * wx) * (1 - wy) + (c.c[i] * (1 - wx) + d.c[i] * wx) * wy;
  return out;
}

// The gamma program's body for one pixel.
Rgba Shade(const Image& picture, const SamplerState* pictureSampler, const Image& gamma,
           const SamplerState* gammaSampler, float u, float v) {
  const Rgba colour = Sample(picture, pictureSampler, u, v);
  Rgba out;
  for (int channel = 0; channel < 3; ++channel) {
    // k/255 lands on the centre of texel k.
    const float x = colour.c[channel] * 255.0f / 256.0f + 1.0f / 512.0f;
    out.c[channel] = Sample(gamma, gammaSampler, x, 0.5f).c[channel];
  }
  out.c[3] = 1.0f;
  return out;
}

void RunStrip(Context& context, const DrawCall& call) {
  t_strip.context = &context;
  t_strip.draw = context.GetDrawCount();
  t_strip.vertices.clear();
  for (uint32_t id = call.start; id < call.start + call.count; ++id) {
    const float u = static_cast<float>(id & 1);
    const float w = static_cast<float>(id >> 1);
    t_strip.vertices.push_back({2 * u - 1, 1 - 2 * w, u, w});
  }
}

struct ScreenVertex {
  float x, y, u, v;
};

float Edge(const ScreenVertex& a, const ScreenVertex& b, float px, float py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// The render target's storage as the gamma program writes it.
struct Target {
  Format format;
  uint8_t* bytes;
  uint32_t width, height, rowPitch;
};

Target TargetOf(RenderTargetView* view) {
  Resource* resource = view->GetResource();
  const uint32_t subresource = view->GetDesc().mipSlice + view->GetDesc().firstArraySlice * resource->GetMipLevels();
  const SubresourceLayout& layout = resource->GetLayout(subresource);
  return {view->GetDesc().format, resource->GetWritableBytes(subresource), layout.width, layout.height,
          layout.rowPitch};
}

struct Shading {
  Image picture, gamma;
  const SamplerState* pictureSampler;
  const SamplerState* gammaSampler;
};

void FillTriangle(const Target& target, const Shading& shading, const ScreenVertex* v) {
  const float area = Edge(v[0], v[1], v[2].x, v[2].y);
  if (area == 0) return;
  const float minX = std::min({v[0].x, v[1].x, v[2].x}), maxX = std::max({v[0].x, v[1].x, v[2].x});
  const float minY = std::min({v[0].y, v[1].y, v[2].y}), maxY = std::max({v[0].y, v[1].y, v[2].y});
  const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(minX)));
  const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(minY)));
  const int64_t x1 = std::min<int64_t>(target.width, static_cast<int64_t>(std::ceil(maxX)));
  const int64_t y1 = std::min<int64_t>(target.height, static_cast<int64_t>(std::ceil(maxY)));
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = x0; x < x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float b0 = Edge(v[1], v[2], px, py) / area;
      const float b1 = Edge(v[2], v[0], px, py) / area;
      const float b2 = 1 - b0 - b1;
      if (b0 < 0 || b1 < 0 || b2 < 0) continue;
      const float u = b0 * v[0].u + b1 * v[1].u + b2 * v[2].u;
      const float w = b0 * v[0].v + b1 * v[1].v + b2 * v[2].v;
      const Rgba colour = Shade(shading.picture, shading.pictureSampler, shading.gamma, shading.gammaSampler, u, w);
      uint8_t texel[16];
      uint32_t size = 0;
      if (!EncodeClearColor(target.format, colour.c, texel, &size))
        ContractStop("composition cannot write %s", GetFormatInfo(target.format).name);
      std::copy(texel, texel + size, target.bytes + static_cast<size_t>(y) * target.rowPitch + x * size);
    }
  }
}

void RunGamma(Context& context, const DrawCall& call) {
  if (t_strip.context != &context || t_strip.draw != context.GetDrawCount())
    ContractStop("the composition pixel program runs only after its strip program");
  // Without a target or a strip there is nothing to write, as on a device.
  RenderTargetView* view = context.GetRenderTarget(0);
  if (!view || context.GetTopology() != Topology::TriangleStrip || call.count < 3) return;
  const Shading shading = {ImageOf(context.GetShaderResource(ShaderStage::Pixel, 0)),
                           ImageOf(context.GetShaderResource(ShaderStage::Pixel, 1)),
                           context.GetSampler(ShaderStage::Pixel, 0), context.GetSampler(ShaderStage::Pixel, 1)};
  const Target target = TargetOf(view);
  const Viewport& viewport = context.GetViewport();
  std::vector<ScreenVertex> screen;
  for (const StripVertex& s : t_strip.vertices)
    screen.push_back(
        {viewport.x + (s.x + 1) * 0.5f * viewport.width, viewport.y + (1 - s.y) * 0.5f * viewport.height, s.u, s.v});
  for (size_t i = 0; i + 2 < screen.size(); ++i)
    FillTriangle(target, shading, &screen[i]);
}

} // namespace

bool IsComposeProgram(const std::string& name) { return name == kComposeVertexProgram || name == kComposePixelProgram; }

void RegisterComposeRoutines() {
  RegisterProgramRoutine(kComposeVertexProgram, RunStrip);
  RegisterProgramRoutine(kComposePixelProgram, RunGamma);
}

} // namespace platform::gpu
