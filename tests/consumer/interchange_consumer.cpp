// Uses the installed interchange library: a terrain built in memory, exported to GLB bytes.
#include <Quarvo/Interchange/GltfExporter.h>

#include <iostream>

int main()
{
    using namespace Quarvo;
    System::TSharedPtr<Resource::TTerrain> terrain(new Resource::TTerrain());
    terrain->GetHeightField().Resize(Math::TSize(3, 3));
    Interchange::TGltfExporter exporter;
    exporter.AddTerrain(*terrain, "flat", 1);
    const std::string glb = exporter.ToGlb();
    if (glb.compare(0, 4, "glTF") != 0)
    {
        std::cerr << "interchange consumer: no GLB written\n";
        return 1;
    }
    std::cout << "interchange consumer: " << glb.size() << " bytes of GLB\n";
    return 0;
}
