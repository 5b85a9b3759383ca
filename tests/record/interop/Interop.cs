// The .NET peer of the side-file tests, run under Mono:
//   dump FILE         read FILE with BinaryFormatter, print its fields (floats as bit patterns)
//   copy FILE OUT     read FILE and write the same object to OUT
//   write-mesh OUT    write a mesh record of its own
//   write-audio OUT   write a voice track of its own
using System;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;
using Common.Mesh;
using Decoration.Video;

static class Interop
{
    static string Bits(float f)
    {
        return BitConverter.ToUInt32(BitConverter.GetBytes(f), 0).ToString("x8");
    }

    static string Value(object v)
    {
        if (v == null) return "null";
        if (v is int) return ((int)v).ToString(System.Globalization.CultureInfo.InvariantCulture);
        if (v is float) return Bits((float)v);
        var sb = new StringBuilder("[");
        var arr = (Array)v;
        for (int i = 0; i < arr.Length; i++)
        {
            if (i > 0) sb.Append(',');
            sb.Append(Value(arr.GetValue(i)));
        }
        return sb.Append(']').ToString();
    }

    static object Read(string file)
    {
        using (var s = File.OpenRead(file)) return new BinaryFormatter().Deserialize(s);
    }

    static void Write(string file, object o)
    {
        using (var s = File.Create(file)) new BinaryFormatter().Serialize(s, o);
    }

    static int Main(string[] args)
    {
        switch (args[0])
        {
            case "dump":
            {
                object o = Read(args[1]);
                Console.Out.Write(o.GetType().FullName + "\n");
                foreach (FieldInfo f in o.GetType().GetFields(BindingFlags.Public | BindingFlags.Instance))
                    Console.Out.Write(f.Name + "=" + Value(f.GetValue(o)) + "\n");
                return 0;
            }
            case "copy":
                Write(args[2], Read(args[1]));
                return 0;
            case "write-mesh":
            {
                var m = new SerializableMeshInfo();
                m.vertices = new float[] { 0f, 0f, 0f, 1f, -0f, 0f, 0f, 1e-7f, float.Epsilon, 1f, 1f, 3.4e38f, 0.5f, 0.25f, -2f };
                m.triangles = new int[] { 0, 1, 2, 1, 3, 2, 2, 3, 4 };
                m.uv = new float[0];
                m.uv2 = null;
                m.normals = new float[] { 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0 };
                m.colors = new float[20];
                for (int i = 0; i < 20; i++) m.colors[i] = i / 20f;
                m.subMeshCount = 2;
                m.subTrianglesCount = new int[] { 6, 3 };
                Write(args[1], m);
                return 0;
            }
            case "write-audio":
            {
                var a = new AudioClipSample();
                a.frequency = 44100;
                a.samples = 3;
                a.channels = 2;
                a.sample = new float[] { 0.5f, -0.5f, 0.25f, -0.25f, 1f, -1f };
                Write(args[1], a);
                return 0;
            }
        }
        Console.Error.WriteLine("unknown command " + args[0]);
        return 2;
    }
}
