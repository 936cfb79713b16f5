#pragma once

namespace plat {
class TImageList;
}

// Turns the image list into a 32-bit colour list, keeping its images and their order,
// so that icons with an alpha channel draw correctly. A null list is ignored; a list
// whose storage cannot be made raises plat::EInvalidOperation("InvalidImageList").
void RecreateImageList32(plat::TImageList* imageList);
