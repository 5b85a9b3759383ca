// The two side-file classes as the .NET side declares them; compiled into an
// assembly named Assembly-CSharp, the library name our writer puts in the files.
using System;

namespace Common.Mesh
{
    [Serializable]
    public class SerializableMeshInfo
    {
        public float[] vertices;
        public int[] triangles;
        public float[] uv;
        public float[] uv2;
        public float[] normals;
        public float[] colors;
        public int subMeshCount;
        public int[] subTrianglesCount;
    }
}

namespace Decoration.Video
{
    [Serializable]
    public class AudioClipSample
    {
        public int frequency;
        public int samples;
        public int channels;
        public float[] sample;
    }
}
