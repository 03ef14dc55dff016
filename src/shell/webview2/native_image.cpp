// Images: decoded by WIC, handed back as RGBA; and a page's RGBA as the bitmaps and icons that
// menus, windows and tray icons take.
#include <wincodec.h>

#include <algorithm>

#include "shell/webview2/backend.hpp"

namespace veltrisca::shell::webview2 {
namespace {

std::unexpected<std::string> failure(HRESULT result) {
  return std::unexpected(hresult_text(result));
}

std::expected<Com<IWICImagingFactory>, std::string> imaging_factory() {
  Com<IWICImagingFactory> factory;
  const HRESULT made = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IWICImagingFactory, factory.put_void());
  if (FAILED(made)) return failure(made);
  return factory;
}

// The first frame, converted to straight (not premultiplied) BGRA, which every WIC has a
// converter to; the channels are swapped here.
std::expected<Image, std::string> image_of(IWICImagingFactory& factory,
                                           IWICBitmapDecoder& decoder) {
  Com<IWICBitmapFrameDecode> frame;
  HRESULT result = decoder.GetFrame(0, frame.put());
  if (FAILED(result)) return failure(result);
  Com<IWICFormatConverter> converter;
  result = factory.CreateFormatConverter(converter.put());
  if (FAILED(result)) return failure(result);
  result = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                 nullptr, 0.0, WICBitmapPaletteTypeCustom);
  if (FAILED(result)) return failure(result);
  UINT width = 0, height = 0;
  converter->GetSize(&width, &height);
  if (width == 0 || height == 0 || width > 16384 || height > 16384)
    return std::unexpected(std::string("the image has no usable size"));
  Image image{static_cast<int>(width), static_cast<int>(height), {}};
  image.rgba.resize(std::size_t{width} * height * 4);
  result = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()),
                                 image.rgba.data());
  if (FAILED(result)) return failure(result);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4)
    std::swap(image.rgba[i], image.rgba[i + 2]);
  return image;
}

// Nearest-neighbour scaling to the size a menu or icon wants, as BGRA: premultiplied for a
// menu's bitmap, straight for an icon, whose colours the system takes unmultiplied.
enum class Alpha { premultiplied, straight };
std::vector<std::uint8_t> bgra(const Image& image, int width, int height, Alpha form) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
    return pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int sx = x * image.width / width, sy = y * image.height / height;
      const auto* from = &image.rgba[(static_cast<std::size_t>(sy) * image.width + sx) * 4];
      auto* to = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      const unsigned alpha = form == Alpha::premultiplied ? from[3] : 255;
      to[0] = static_cast<std::uint8_t>(from[2] * alpha / 255);
      to[1] = static_cast<std::uint8_t>(from[1] * alpha / 255);
      to[2] = static_cast<std::uint8_t>(from[0] * alpha / 255);
      to[3] = from[3];
    }
  }
  return pixels;
}

}  // namespace

std::expected<Image, std::string> WebView2Platform::decode_image(const std::string& bytes) {
  auto factory = imaging_factory();
  if (!factory) return std::unexpected(factory.error());
  Com<IWICStream> stream;
  HRESULT result = (*factory)->CreateStream(stream.put());
  if (FAILED(result)) return failure(result);
  // The stream reads the caller's bytes in place; it dies before they do.
  result = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                        static_cast<DWORD>(bytes.size()));
  if (FAILED(result)) return failure(result);
  Com<IWICBitmapDecoder> decoder;
  result = (*factory)->CreateDecoderFromStream(stream.get(), nullptr,
                                               WICDecodeMetadataCacheOnDemand, decoder.put());
  if (FAILED(result)) return failure(result);
  return image_of(*factory->get(), *decoder.get());
}

std::expected<Image, std::string> WebView2Platform::load_image_file(
    const std::filesystem::path& file) {
  auto factory = imaging_factory();
  if (!factory) return std::unexpected(factory.error());
  Com<IWICBitmapDecoder> decoder;
  const HRESULT result = (*factory)->CreateDecoderFromFilename(
      file.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, decoder.put());
  if (FAILED(result)) return failure(result);
  return image_of(*factory->get(), *decoder.get());
}

namespace {

OwnedBitmap dib_of(const Image& image, int width, int height, Alpha form) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows, as the image has them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  OwnedBitmap bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return nullptr;
  const auto pixels = bgra(image, width, height, form);
  std::copy(pixels.begin(), pixels.end(), static_cast<std::uint8_t*>(bits));
  return bitmap;
}

}  // namespace

OwnedBitmap bitmap_of(const Image& image, int width, int height) {
  return dib_of(image, width, height, Alpha::premultiplied);
}

OwnedIcon icon_of(const Image& image, int width, int height) {
  OwnedBitmap colour = dib_of(image, width, height, Alpha::straight);
  // The alpha channel decides; the mask only has to exist.
  OwnedBitmap mask(::CreateBitmap(width, height, 1, 1, nullptr));
  if (!colour || !mask) return nullptr;
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.get();
  info.hbmMask = mask.get();
  return OwnedIcon(::CreateIconIndirect(&info));  // copies both bitmaps
}

}  // namespace veltrisca::shell::webview2
