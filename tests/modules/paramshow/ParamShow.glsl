void main()
{
    fragColor = vec4(Level / 2.0, Choice / 2.0, phase, 1.0);
}
