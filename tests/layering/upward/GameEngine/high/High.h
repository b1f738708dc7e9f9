#pragma once
struct High {};
